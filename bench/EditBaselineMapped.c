/* The same edit as edit-baseline, done the way a C program tuned for it
 * would: the file is mapped instead of read through stdio, the lines are
 * found with memchr and the normalised bytes (one LF a line, the level code
 * lower-cased, the value of the first line named NAME replaced) go out in
 * large writes; then fdatasync and a rename over OUT. Its output is byte for
 * byte that of edit-baseline.
 *
 * Usage: edit-baseline-mapped FILE NAME VALUE OUT */

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kChunk = 1 << 20 };

static char buffer[kChunk];
static size_t used;
static int outFd = -1;

static int WriteAll(const char* bytes, size_t n) {
    while (n > 0) {
        const ssize_t put = write(outFd, bytes, n);
        if (put < 0) {
            return -1;
        }
        bytes += put;
        n -= (size_t)put;
    }
    return 0;
}

static int Put(const char* bytes, size_t n) {
    if (used + n > kChunk) {
        if (WriteAll(buffer, used) != 0) {
            return -1;
        }
        used = 0;
        if (n > kChunk) {
            return WriteAll(bytes, n);
        }
    }
    memcpy(buffer + used, bytes, n);
    used += n;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s FILE NAME VALUE OUT\n", argv[0]);
        return 2;
    }
    const char* name = argv[2];
    const size_t nameLength = strlen(name);
    const size_t valueLength = strlen(argv[3]);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", argv[4]);
    const int inFd = open(argv[1], O_RDONLY);
    struct stat info;
    if (inFd < 0 || fstat(inFd, &info) != 0) {
        perror("edit-baseline-mapped");
        return 1;
    }
    const size_t size = (size_t)info.st_size;
    const char* bytes = "";
    if (size > 0) {
        void* map = mmap(NULL, size, PROT_READ, MAP_PRIVATE, inFd, 0);
        if (map == MAP_FAILED) {
            perror("edit-baseline-mapped");
            return 1;
        }
        madvise(map, size, MADV_SEQUENTIAL);
        bytes = map;
    }
    outFd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (outFd < 0) {
        perror("edit-baseline-mapped");
        return 1;
    }
    int done = 0;
    long number = 0;
    int failed = 0;
    for (size_t at = 0; at < size && !failed;) {
        const char* newline = memchr(bytes + at, '\n', size - at);
        const size_t stop = newline != NULL ? (size_t)(newline - bytes) : size;
        size_t n = stop - at;
        const char* line = bytes + at;
        while (n > 0 && line[n - 1] == '\r') {
            --n;
        }
        char* lowered = NULL;
        if (++number == 2) {
            lowered = malloc(n + 1);
            if (lowered == NULL) {
                perror("edit-baseline-mapped");
                return 1;
            }
            for (size_t i = 0; i < n; ++i) {
                const char c = line[i];
                lowered[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
            }
            line = lowered;
        }
        if (!done && n > nameLength && line[nameLength] == '|' &&
            memcmp(line, name, nameLength) == 0) {
            failed = Put(line, nameLength + 1) != 0 || Put(argv[3], valueLength) != 0;
            done = 1;
        } else {
            failed = Put(line, n) != 0;
        }
        free(lowered);
        failed = failed || Put("\n", 1) != 0;
        at = stop + 1;
    }
    if (failed || WriteAll(buffer, used) != 0 || fdatasync(outFd) != 0 || close(outFd) != 0 ||
        rename(temp, argv[4]) != 0) {
        perror("edit-baseline-mapped");
        return 1;
    }
    return done ? 0 : 1;
}
