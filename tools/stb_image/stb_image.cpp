// The one translation unit that holds stb_image's code, for the formats ket writes and reads
// back: PNG (frames, pictures) and BMP (the banner).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#include <stb_image.h>
