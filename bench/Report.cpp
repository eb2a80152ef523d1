/*
 * Gathers benchmark figures and turns them into text. Table rows stay in memory until rendered as
 * Markdown, while CSV rows go straight to a file held open for its object's lifetime. A missing
 * figure travels as an empty optional into the formatters, which print a dash for it.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace bench {

Table::Table(std::string title, std::vector<std::string> header)
    : title_(std::move(title)), header_(std::move(header)) {}

void Table::add(std::vector<std::string> row) {
    rows_.push_back(std::move(row));
}

std::string Table::markdown() const {
    const auto line = [](const std::vector<std::string>& cells) {
        std::string text = "|";
        for (const auto& cell : cells)
            text += " " + cell + " |";
        return text + "\n";
    };
    std::string text = "#### " + title_ + "\n\n" + line(header_) + "|";
    // The first column is aligned left and the others right: three headers give "|---|--:|--:|".
    for (std::size_t i = 0; i < header_.size(); ++i)
        text += i == 0 ? "---|" : "--:|";
    text += "\n";
    for (const auto& row : rows_)
        text += line(row);
    return text + "\n";
}

CsvFile::CsvFile(const std::string& path, const std::vector<std::string>& header)
    : file_(std::fopen(path.c_str(), "w")) {
    // Throwing from the constructor keeps the destructor from running, so fclose never gets a null
    // pointer.
    if (file_ == nullptr)
        throw std::runtime_error("cannot write " + path);
    add(header);
}

void CsvFile::add(const std::vector<std::string>& row) {
    // Cells are written unquoted, so a comma or line break inside one would split it.
    for (std::size_t i = 0; i < row.size(); ++i)
        std::fprintf(file_, "%s%s", i == 0 ? "" : ",", row[i].c_str());
    std::fputc('\n', file_);
}

CsvFile::~CsvFile() {
    std::fclose(file_);
}

std::optional<double> percentile(std::vector<double> values, double rank) {
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // Twenty values at rank 50 give position 10, the tenth smallest; five give ceil(2.5) = 3. Rank
    // 0 is raised to position 1, as the index below is one less.
    const auto position = static_cast<std::size_t>(
        std::max(1.0, std::ceil(rank / 100.0 * static_cast<double>(values.size()))));
    return values[std::min(position, values.size()) - 1];
}

std::string fixed(std::optional<double> value, int decimals) {
    if (!value)
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    return text;
}

std::string signedFixed(std::optional<double> value, int decimals) {
    if (!value)
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%+.*f", decimals, *value);
    return text;
}

std::string ratio(std::optional<double> mine, std::optional<double> theirs) {
    if (!mine || !theirs || *theirs == 0)
        return "–";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f×", *mine / *theirs);
    return text;
}

} // namespace bench
