#pragma once

// Figures into Markdown tables and CSV files, and the few statistics the tables need.

#include <optional>
#include <string>
#include <vector>

namespace bench {

class Table {
public:
    Table(std::string title, std::vector<std::string> header);
    void add(std::vector<std::string> row);
    std::string markdown() const;

private:
    std::string title_;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

class CsvFile {
public:
    CsvFile(const std::string& path, const std::vector<std::string>& header);
    void add(const std::vector<std::string>& row);
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

private:
    std::FILE* file_;
};

// Nearest-rank percentile (0..100) of values; nothing when there are none.
std::optional<double> percentile(std::vector<double> values, double rank);

std::string fixed(std::optional<double> value, int decimals);
std::string signedFixed(std::optional<double> value, int decimals);
// mine / theirs as "0.81×"; "–" where either is missing or theirs is 0.
std::string ratio(std::optional<double> mine, std::optional<double> theirs);

} // namespace bench
