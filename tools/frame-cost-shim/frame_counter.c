// Preloaded into the game to count the frames it presents. The running count lives in a shared
// mapping of the file named by FRAME_COST_COUNT_FILE (one native-endian 64-bit integer), so the
// file holds the count at any moment, the final one once the process has exited, and counting
// costs no system call per frame.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*SwapBuffers)(void* window);

static SwapBuffers realSwapBuffers;
static volatile uint64_t* frameCount;

// Opened on the first frame rather than at load time, so a helper process that inherits the
// preload without ever presenting a frame leaves the file alone.
static void openCounter(void) {
    *(void**)&realSwapBuffers = dlsym(RTLD_NEXT, "glfwSwapBuffers");
    const char* path = getenv("FRAME_COST_COUNT_FILE");
    if (path == NULL) {
        return;
    }
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return;
    }
    if (ftruncate(fd, sizeof(uint64_t)) == 0) {
        void* mapped = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped != MAP_FAILED) {
            frameCount = mapped;
        }
    }
    close(fd);
}

void glfwSwapBuffers(void* window) {
    if (realSwapBuffers == NULL) {
        openCounter();
    }
    realSwapBuffers(window);
    if (frameCount != NULL) {
        ++*frameCount;
    }
}
