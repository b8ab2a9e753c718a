/* cut_to_pbm: reads a CUT picture and writes it to standard output as a PBM
 * (P4) file, whose 1 is black. A whole program on the installed library:
 *
 *   cc cut_to_pbm.c $(pkg-config --cflags --libs cutload) -o cut_to_pbm
 *   ./cut_to_pbm picture.cut > picture.pbm
 */
#include <cutload.h>
#include <stdio.h>
#include <stdlib.h>

#if CUTLOAD_VERSION_NUMBER < 100
#error "cut_to_pbm needs libcutload 0.1.0 or later"
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.cut > FILE.pbm\n", argv[0]);
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char data[CUTLOAD_MAX_DATA_SIZE]; /* no picture needs more */
    const size_t size = fread(data, 1, sizeof data, file);
    fclose(file);

    cutload_info info;
    cutload_status status = cutload_read_info(data, size, &info);
    if (status != CUTLOAD_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], cutload_status_text(status));
        return 1;
    }
    unsigned char* rows = malloc((size_t)info.row_bytes * info.height);
    if (rows == NULL) {
        fprintf(stderr, "%s: not enough memory for %u x %u pixels\n", argv[1], (unsigned)info.width,
                (unsigned)info.height);
        return 1;
    }
    cutload_failure failure;
    status = cutload_decode(data, size, rows, info.row_bytes, &failure);
    if (status != CUTLOAD_OK) {
        char line[256];
        cutload_describe_failure(&failure, line, sizeof line);
        fprintf(stderr, "%s: %s: %s\n", argv[1], cutload_status_text(status), line);
        free(rows);
        return 1;
    }
    printf("P4\n%u %u\n", (unsigned)info.width, (unsigned)info.height);
    for (size_t i = 0; i < (size_t)info.row_bytes * info.height; ++i) {
        unsigned char black = (unsigned char)~rows[i]; /* CUT: 1 is white */
        if (i % info.row_bytes == info.row_bytes - 1 && info.width % 8 != 0)
            black &= (unsigned char)(0xFF << (8 - info.width % 8)); /* PBM: padding bits are 0 */
        putchar(black);
    }
    free(rows);
    fprintf(stderr, "libcutload %s\n", cutload_version());
    return 0;
}
