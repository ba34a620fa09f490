/* The file calls a save's edit cannot do without, and nothing else: read
   FILE in one call into fresh memory, write the bytes to OUT.tmp in 1 MiB
   calls, make it durable and put it in place of OUT. Run natively and under
   Wine (scripts/bench-wine), the difference is Wine's own cost of those
   calls, which no program doing an edit safely can avoid.
     edit-io-baseline FILE OUT */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

static void Fail(const char* what) {
    fprintf(stderr, "edit-io-baseline: %s failed\n", what);
    exit(1);
}

#define CHUNK (1u << 20)

int main(int argc, char** argv) {
    char temp[4096];
    size_t size, at;
    char* bytes;
    if (argc != 3) {
        fprintf(stderr, "usage: edit-io-baseline FILE OUT\n");
        return 2;
    }
#ifdef _WIN32
    {
        /* Full paths with backslashes: ReplaceFileA takes no others under Wine,
           and the tool gives it none either. */
        static char full[4096];
        if (GetFullPathNameA(argv[2], sizeof full, full, NULL) == 0)
            Fail("full path");
        argv[2] = full;
    }
#endif
    snprintf(temp, sizeof temp, "%s.tmp", argv[2]);
#ifdef _WIN32
    {
        HANDLE in = CreateFileA(argv[1], GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        HANDLE out;
        LARGE_INTEGER length;
        DWORD got = 0;
        if (in == INVALID_HANDLE_VALUE || !GetFileSizeEx(in, &length))
            Fail("open");
        size = (size_t)length.QuadPart;
        bytes = VirtualAlloc(NULL, size + 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (bytes == NULL)
            Fail("VirtualAlloc");
        if (!ReadFile(in, bytes, (DWORD)size, &got, NULL) || got != size)
            Fail("read");
        CloseHandle(in);
        out = CreateFileA(temp, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, NULL);
        if (out == INVALID_HANDLE_VALUE)
            Fail("create");
        for (at = 0; at < size; at += CHUNK) {
            const DWORD n = (DWORD)(size - at < CHUNK ? size - at : CHUNK);
            DWORD wrote = 0;
            if (!WriteFile(out, bytes + at, n, &wrote, NULL) || wrote != n)
                Fail("write");
        }
        if (!FlushFileBuffers(out))
            Fail("flush");
        CloseHandle(out);
        if (GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) {
            if (!ReplaceFileA(argv[2], temp, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL))
                Fail("replace");
        } else if (!MoveFileExA(temp, argv[2], MOVEFILE_WRITE_THROUGH)) {
            Fail("move");
        }
    }
#else
    {
        struct stat st;
        int in = open(argv[1], O_RDONLY | O_CLOEXEC);
        int out;
        ssize_t got;
        if (in < 0 || fstat(in, &st) != 0)
            Fail("open");
        size = (size_t)st.st_size;
        bytes = mmap(NULL, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED)
            Fail("mmap");
        got = read(in, bytes, size);
        if (got < 0 || (size_t)got != size)
            Fail("read");
        close(in);
        out = open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
            Fail("create");
        for (at = 0; at < size; at += CHUNK) {
            const size_t n = size - at < CHUNK ? size - at : CHUNK;
            if (write(out, bytes + at, n) != (ssize_t)n)
                Fail("write");
        }
        if (fsync(out) != 0)
            Fail("flush");
        close(out);
        if (rename(temp, argv[2]) != 0)
            Fail("rename");
        {
            /* The folder too: the rename itself must survive a power cut. */
            char folder[4096];
            char* slash;
            int dir;
            snprintf(folder, sizeof folder, "%s", argv[2]);
            slash = strrchr(folder, '/');
            if (slash != NULL) {
                *slash = '\0';
            } else {
                snprintf(folder, sizeof folder, ".");
            }
            dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir < 0 || fsync(dir) != 0)
                Fail("flush folder");
            close(dir);
        }
    }
#endif
    return 0;
}
