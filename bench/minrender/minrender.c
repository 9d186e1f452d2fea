/* The least a render can be: read a picture file, render it with the
 * picture layer, write an indexed PNG with libpng. The yardstick of the
 * whole-process cost of tandrel --render (README, Performance).
 *
 *   tandrel_minrender PICFILE OUT.png
 */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

/* bench/minrender/render_glue.cpp: the codes rendered into 320x168 bytes of
 * the visual screen, 0 on success. */
int minrender_render(const unsigned char* codes, size_t count, unsigned char* raster);
/* The 16 colours, 8 bits a component. */
void minrender_palette(png_color* colours);

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    static unsigned char codes[1 << 20];
    const size_t count = fread(codes, 1, sizeof codes, in);
    fclose(in);
    static unsigned char raster[320 * 168];
    if (minrender_render(codes, count, raster) != 0) return 1;

    FILE* out = fopen(argv[2], "wb");
    if (!out) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, out);
    png_set_IHDR(png, info, 320, 168, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    minrender_palette(colours);
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < 168; ++y) png_write_row(png, raster + 320 * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(out) == 0 ? 0 : 1;
}
