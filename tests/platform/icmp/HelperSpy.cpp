// Stands in for the raw-socket helper and writes down what it was started with: its
// arguments, its environment and its open descriptors, into "helper-saw.txt" in its current
// folder. It answers nothing.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
    FILE* record = std::fopen("helper-saw.txt", "w");
    if (record == nullptr)
        return 1;
    std::fprintf(record, "arguments %d:", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(record, " [%s]", argv[i]);
    int variables = 0;
    for (char** entry = environ; *entry != nullptr; ++entry)
        ++variables;
    std::fprintf(record, "\nenvironment %d\n", variables);
    DIR* folder = opendir("/proc/self/fd");
    const int own[] = {folder != nullptr ? dirfd(folder) : -1, fileno(record)};
    for (dirent* entry; folder != nullptr && (entry = readdir(folder)) != nullptr;) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own[0] || fd == own[1])
            continue;
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) < 0)
            target[0] = '?';
        // A socket's inode number differs from run to run.
        std::string shown = target;
        if (shown.starts_with("socket:"))
            shown = "socket";
        std::fprintf(record, "descriptor %d %s\n", fd, shown.c_str());
    }
    if (folder != nullptr)
        closedir(folder);
    std::fclose(record);
    return 0;
}
