/* The system calls the tool's check, get and edit are made of, each timed
   alone on one file: run natively and under Wine (scripts/probe-wine) it
   shows which of them Wine makes dear, and so what the tool can avoid and
   what is Wine's own.
     file-path-probe FILE [FOLDER]
   FILE is read (it should be some tens of MB); FOLDER (default: FILE's)
   gets a few temporary files, removed at the end. Prints one line per
   probe: its name and milliseconds. */
#include <emmintrin.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

/* Times, one by one, the calls a save's read, scan and write are made of, on FILE, and prints each
   probe's name and milliseconds. The wrappers below give POSIX and Windows calls the same names
   and types, and any failure ends the run through Fail, so main's sequence runs unchanged on both.
   main shares one buffer and one open handle across probes, so their order decides whether pages
   are fresh or already touched and what bytes get scanned and written. Two temporary files, a and
   b, are made in FOLDER (default "."), written, replaced, moved over and removed at the end. */
static double NowMs(void) {
#ifdef _WIN32
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
#endif
}

static void Fail(const char* what) {
    fprintf(stderr, "file-path-probe: %s failed\n", what);
    exit(1);
}

/* Keeps the compiler from dropping a scan whose result is not otherwise used. */
static volatile size_t sink;

static size_t CountLines(const char* p, size_t n) {
    size_t lines = 0;
    const char* end = p + n;
    /* Each hit moves p one past the newline, so the next search starts after it; only LF bytes are
       counted, so "a\nb" gives 1. */
    while ((p = memchr(p, '\n', (size_t)(end - p))) != NULL) {
        ++lines;
        ++p;
    }
    return lines;
}

static size_t Chunk(size_t left, size_t most) {
    return left < most ? left : most;
}

/* The scan the C library's memchr does at its best: sixteen bytes at a time. */
static const char* FindSse2(const char* p, size_t n, char c) {
    const __m128i want = _mm_set1_epi8(c);
    size_t i = 0;
    /* Runs only while a full 16-byte block remains; with n = 40 it checks blocks at 0 and 16, and
       the loop below takes bytes 32 to 39. */
    for (; i + 16 <= n; i += 16) {
        const int m =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(p + i)), want));
        /* Bit k of m is set when byte k of the block equals c, so the lowest set bit is the first
           match: m = 0b1000 means offset 3. */
        if (m != 0)
            return p + i + __builtin_ctz((unsigned)m);
    }
    for (; i < n; ++i)
        if (p[i] == c)
            return p + i;
    return NULL;
}

static void Report(const char* name, double t0) {
    /* NowMs is read before printing, so formatting is not timed; the flush shows each line at once
       even when stdout is a pipe. */
    printf("%-34s %8.2f\n", name, NowMs() - t0);
    fflush(stdout);
}

#ifdef _WIN32
typedef HANDLE Fd;
static Fd OpenRead(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        Fail("open");
    return h;
}
static Fd OpenWrite(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        Fail("create");
    return h;
}
static size_t FileSize(Fd h) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h, &s))
        Fail("size");
    return (size_t)s.QuadPart;
}
static size_t ReadAt(Fd h, char* into, size_t n, size_t at) {
    OVERLAPPED o;
    DWORD got = 0;
    memset(&o, 0, sizeof o);
    /* Reading at an explicit offset ignores the handle's file position, so main can read the same
       file again from 0; the offset is split into low and high 32 bits. */
    o.Offset = (DWORD)at;
    o.OffsetHigh = (DWORD)((unsigned long long)at >> 32);
    if (!ReadFile(h, into, (DWORD)n, &got, &o)) {
        /* Reading past the end is reported as 0 bytes, which ends main's chunked read loops. */
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        Fail("read");
    }
    return got;
}
static void WriteOut(Fd h, const char* p, size_t n) {
    DWORD wrote = 0;
    if (!WriteFile(h, p, (DWORD)n, &wrote, NULL) || wrote != n)
        Fail("write");
}
static void Flush(Fd h) {
    if (!FlushFileBuffers(h))
        Fail("flush");
}
static void CloseFd(Fd h) {
    CloseHandle(h);
}
static char* FreshPages(size_t n) {
    char* p = VirtualAlloc(NULL, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == NULL)
        Fail("VirtualAlloc");
    return p;
}
static void FreePages(char* p, size_t n) {
    (void)n;
    VirtualFree(p, 0, MEM_RELEASE);
}
static const char* MapRead(Fd h, size_t n) {
    HANDLE m = CreateFileMappingA(h, NULL, PAGE_READONLY, 0, 0, NULL);
    const char* v;
    if (m == NULL)
        Fail("CreateFileMapping");
    v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, n);
    /* The view holds the mapping open, so the mapping handle can be closed at once. */
    CloseHandle(m);
    if (v == NULL)
        Fail("MapViewOfFile");
    return v;
}
static void Unmap(const char* v, size_t n) {
    (void)n;
    UnmapViewOfFile(v);
}
static void Replace(const char* from, const char* to) {
    /* ReplaceFileA takes the file being replaced first and its replacement second, hence to before
       from. */
    if (!ReplaceFileA(to, from, NULL, REPLACEFILE_IGNORE_MERGE_ERRORS, NULL, NULL)) {
        fprintf(stderr, "error %lu\n", (unsigned long)GetLastError());
        Fail("ReplaceFile");
    }
}
static void Move(const char* from, const char* to) {
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail("MoveFileEx");
}
static void Remove(const char* path) {
    DeleteFileA(path);
}
#else
typedef int Fd;
static Fd OpenRead(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("open");
    return fd;
}
static Fd OpenWrite(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("create");
    return fd;
}
static size_t FileSize(Fd fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        Fail("size");
    return (size_t)st.st_size;
}
static size_t ReadAt(Fd fd, char* into, size_t n, size_t at) {
    /* pread returns 0 at end of file, which ends main's read loops; a short count is returned as
       is. */
    ssize_t got = pread(fd, into, n, (off_t)at);
    if (got < 0)
        Fail("read");
    return (size_t)got;
}
static void WriteOut(Fd fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        /* A zero-byte write counts as failure, so the loop cannot spin without progress. */
        if (w <= 0)
            Fail("write");
        p += w;
        n -= (size_t)w;
    }
}
static void Flush(Fd fd) {
    if (fsync(fd) != 0)
        Fail("flush");
}
static void CloseFd(Fd fd) {
    close(fd);
}
static char* FreshPages(size_t n) {
    /* Anonymous pages start zero-filled and are given backing memory only when first touched,
       which the first probe in main measures. */
    char* p = mmap(NULL, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        Fail("mmap");
    return p;
}
static void FreePages(char* p, size_t n) {
    munmap(p, n);
}
static const char* MapRead(Fd fd, size_t n) {
    void* v = mmap(NULL, n, PROT_READ, MAP_SHARED, fd, 0);
    if (v == MAP_FAILED)
        Fail("mmap file");
    return v;
}
static void Unmap(const char* v, size_t n) {
    munmap((void*)v, n);
}
static void Replace(const char* from, const char* to) {
    if (rename(from, to) != 0)
        Fail("rename");
}
static void Move(const char* from, const char* to) {
    if (rename(from, to) != 0)
        Fail("rename");
}
static void Remove(const char* path) {
    unlink(path);
}
#endif

int main(int argc, char** argv) {
    char a[4096], b[4096];
    const char* folder;
    Fd in, out;
    size_t size, at, n, i;
    char* buf;
    const char* view;
    double t0;
    if (argc < 2) {
        fprintf(stderr, "usage: file-path-probe FILE [FOLDER]\n");
        return 2;
    }
    folder = argc > 2 ? argv[2] : ".";
#ifdef _WIN32
#define SEPARATOR "\\"
#else
#define SEPARATOR "/"
#endif
    snprintf(a, sizeof a, "%s" SEPARATOR "probe-a.tmp", folder);
    snprintf(b, sizeof b, "%s" SEPARATOR "probe-b.tmp", folder);
    in = OpenRead(argv[1]);
    size = FileSize(in);

    /* Fresh memory: the cost of first touching each page, then of touching it again. */
    buf = FreshPages(size);
    t0 = NowMs();
    /* One byte every 4096 touches each page once, taking pages as 4 KiB. */
    for (i = 0; i < size; i += 4096)
        buf[i] = 1;
    Report("fresh pages, first touch", t0);
    t0 = NowMs();
    memset(buf, 0, size);
    Report("same pages, memset again", t0);
    FreePages(buf, size);

    buf = FreshPages(size);
    t0 = NowMs();
    n = ReadAt(in, buf, size, 0);
    Report("read in one call (fresh pages)", t0);
    /* Only this first read is checked for a short count; the later reads fill the same size. */
    if (n != size)
        Fail("short read");
    t0 = NowMs();
    n = ReadAt(in, buf, size, 0);
    Report("read in one call (touched pages)", t0);
    FreePages(buf, size);
    buf = FreshPages(size);
    t0 = NowMs();
    /* Each call reads at most 1 MiB at offset at and adds what it got; at the end Chunk gives 0,
       the read returns 0 and the loop stops. A 2.5 MiB file takes 1, 1 and 0.5 MiB, then one empty
       call. */
    for (at = 0; (n = ReadAt(in, buf + at, Chunk(size - at, 1u << 20), at)) > 0; at += n) {
    }
    Report("read in 1 MiB calls (fresh pages)", t0);
    FreePages(buf, size);
    buf = FreshPages(size);
    t0 = NowMs();
    for (at = 0; (n = ReadAt(in, buf + at, Chunk(size - at, 1u << 16), at)) > 0; at += n) {
    }
    Report("read in 64 KiB calls (fresh pages)", t0);
    FreePages(buf, size);
    buf = FreshPages(size);
    t0 = NowMs();
    /* The memset touches every page first, so this probe times page faults plus one read together. */
    memset(buf, 0, size);
    n = ReadAt(in, buf, size, 0);
    Report("memset, then one read (fresh pages)", t0);
    t0 = NowMs();
    /* These rereads go into pages already touched, and leave buf holding the file's bytes for the
       scans that follow. */
    for (at = 0; (n = ReadAt(in, buf + at, Chunk(size - at, 1u << 16), at)) > 0; at += n) {
    }
    Report("read in 64 KiB calls", t0);
    t0 = NowMs();
    for (at = 0; (n = ReadAt(in, buf + at, Chunk(size - at, 1u << 20), at)) > 0; at += n) {
    }
    Report("read in 1 MiB calls", t0);
    t0 = NowMs();
    sink = CountLines(buf, size);
    Report("memchr over read bytes", t0);

    t0 = NowMs();
    /* Byte 1 is searched for so that, when the file holds none, both scans cover all size bytes. */
    sink = (size_t)memchr(buf, 1, size);
    Report("memchr for a byte not there", t0);
    t0 = NowMs();
    sink = (size_t)FindSse2(buf, size, 1);
    Report("SSE2 scan for a byte not there", t0);

    t0 = NowMs();
    /* Only the setup is timed here; pages are read in when first touched, so that cost falls into
       the scan below. */
    view = MapRead(in, size);
    Report("map the file", t0);
    t0 = NowMs();
    sink = CountLines(view, size);
    Report("memchr over the mapped view", t0);
    Unmap(view, size);
    /* A second mapping so that the first-touch probe starts without the pages the scan above
       brought in. */
    view = MapRead(in, size);
    t0 = NowMs();
    for (i = 0; i < size; i += 4096)
        sink += (unsigned char)view[i];
    Report("a fresh view, first touch", t0);
    t0 = NowMs();
    sink = CountLines(view, size);
    Report("memchr over the view again", t0);
    t0 = NowMs();
    Unmap(view, size);
    Report("unmap", t0);

    t0 = NowMs();
    out = OpenWrite(a);
    for (at = 0; at < size; at += 1u << 20)
        WriteOut(out, buf + at, Chunk(size - at, 1u << 20));
    Report("write in 1 MiB calls", t0);
    t0 = NowMs();
    Flush(out);
    Report("flush the written file", t0);
    CloseFd(out);
    t0 = NowMs();
    out = OpenWrite(b);
    WriteOut(out, buf, size);
    Report("write in one call", t0);
    t0 = NowMs();
    Flush(out);
    Report("flush the written file", t0);
    CloseFd(out);
    t0 = NowMs();
    /* Reopening truncates b; this probe has no flush, and its time includes the close. */
    out = OpenWrite(b);
    for (at = 0; at < size; at += 1u << 16)
        WriteOut(out, buf + at, Chunk(size - at, 1u << 16));
    CloseFd(out);
    Report("write in 64 KiB calls", t0);

    t0 = NowMs();
    /* b is replaced by a, so a must be created again below for Move to have a source. */
    Replace(a, b);
    Report("replace the file", t0);
    out = OpenWrite(a);
    CloseFd(out);
    t0 = NowMs();
    Move(a, b);
    Report("move over the file", t0);
    /* After Move, a no longer exists; Remove ignores errors, so removing it is harmless. */
    Remove(a);
    Remove(b);
    FreePages(buf, size);
    CloseFd(in);
    return 0;
}
