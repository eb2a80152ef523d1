// Planted in a program's current folder under the names of the libraries it needs: if the
// loader ever takes it, it leaves a mark there.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void markLoaded() {
    const int mark = open("planted-library-loaded", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mark >= 0)
        close(mark);
}
