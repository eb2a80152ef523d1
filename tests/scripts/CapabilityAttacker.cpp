// A local user's moves against the step that gives the helper its capability:
//   capability_attacker map FILE
//       maps FILE shared and writable, says "mapped", and on each line of its input writes
//       "MAPPED-WRITE" at the start of the mapping and says "wrote"
//   capability_attacker race FILE TARGET
//       says "racing", then renames file after file of its own onto FILE, every other one a
//       symlink to TARGET, until it is killed
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr char kMappedWrite[] = "MAPPED-WRITE";
constexpr char kRacedContent[] = "#!/bin/sh\n# raced in by its user\n";

int mapAndWrite(const char* file) {
    const int fd = ::open(file, O_RDWR | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 ||
        static_cast<size_t>(status.st_size) < sizeof kMappedWrite) {
        std::perror(file);
        return 1;
    }
    void* mapped = ::mmap(nullptr, status.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    std::cout << "mapped" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::memcpy(mapped, kMappedWrite, sizeof kMappedWrite - 1);
        ::msync(mapped, status.st_size, MS_SYNC);
        std::cout << "wrote" << std::endl;
    }
    return 0;
}

int race(const std::string& file, const char* target) {
    const std::string spare = file + ".race";
    std::cout << "racing" << std::endl;
    for (unsigned long round = 0;; ++round) {
        ::unlink(spare.c_str());
        if (round % 2 == 0) {
            const int fd = ::open(spare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
            if (fd < 0 || ::write(fd, kRacedContent, sizeof kRacedContent - 1) < 0) {
                std::perror(spare.c_str());
                return 1;
            }
            ::close(fd);
        } else if (::symlink(target, spare.c_str()) != 0) {
            std::perror(spare.c_str());
            return 1;
        }
        ::rename(spare.c_str(), file.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "map" && argc == 3) {
        return mapAndWrite(argv[2]);
    }
    if (mode == "race" && argc == 4) {
        return race(argv[2], argv[3]);
    }
    std::fprintf(stderr, "usage: capability_attacker map FILE | race FILE TARGET\n");
    return 2;
}
