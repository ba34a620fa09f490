/* The least a scripted edit of a save can do, as a plain C program would:
 * read the file line by line, write each line with one LF (CR LF and a lone
 * CR at a line's end become LF), replace the value of the first line named
 * NAME, lower-case the level code (the second line), make the new file
 * durable and put it in place of OUT: the bytes velmoria-save writes.
 *
 * Usage: edit-baseline FILE NAME VALUE OUT */

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s FILE NAME VALUE OUT\n", argv[0]);
        return 2;
    }
    const char* name = argv[2];
    const size_t nameLength = strlen(name);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", argv[4]);
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(temp, "wb");
    if (in == NULL || out == NULL) {
        perror("edit-baseline");
        return 1;
    }
    char* line = NULL;
    size_t room = 0;
    ssize_t n;
    int done = 0;
    long number = 0;
    while ((n = getline(&line, &room, in)) > 0) {
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
            --n;
        }
        if (++number == 2) {
            for (ssize_t i = 0; i < n; ++i) {
                if (line[i] >= 'A' && line[i] <= 'Z') {
                    line[i] = (char)(line[i] - 'A' + 'a');
                }
            }
        }
        if (!done && (size_t)n > nameLength && line[nameLength] == '|' &&
            memcmp(line, name, nameLength) == 0) {
            fwrite(line, 1, nameLength + 1, out);
            fputs(argv[3], out);
            done = 1;
        } else {
            fwrite(line, 1, (size_t)n, out);
        }
        fputc('\n', out);
    }
    free(line);
    fclose(in);
    if (fflush(out) != 0 || fdatasync(fileno(out)) != 0 || fclose(out) != 0 ||
        rename(temp, argv[4]) != 0) {
        perror("edit-baseline");
        return 1;
    }
    return done ? 0 : 1;
}
