/*
 * Turns a drawing's colour numbers into colour values with red in the lowest byte. ColorFromAci
 * answers the special indices itself and passes the rest to AciToColor, while 24-bit values only
 * have their bytes reordered.
 */
#include "platform/cadkit/CadColors.h"

namespace platform::cadkit {

namespace {

TColor rgb(int r, int g, int b)
{
    return TColor(r | (g << 8) | (b << 16));
}

} // namespace

TColor AciToColor(int index)
{
    static const int basic[9][3] = { { 255, 0, 0 }, { 255, 255, 0 }, { 0, 255, 0 }, { 0, 255, 255 },
        { 0, 0, 255 }, { 255, 0, 255 }, { 0, 0, 0 }, { 128, 128, 128 }, { 192, 192, 192 } };
    static const int greys[6] = { 51, 91, 132, 173, 214, 255 };
    static const int brightness[10] = { 255, 255, 204, 204, 153, 153, 127, 127, 76, 76 };
    if (index >= 1 && index <= 9)
        return rgb(basic[index - 1][0], basic[index - 1][1], basic[index - 1][2]);
    if (index >= 250 && index <= 255)
        return rgb(greys[index - 250], greys[index - 250], greys[index - 250]);
    if (index < 10 || index > 255)
        return 0;
    // Fully saturated colour of the hue (HSV with saturation and value 1).
    const double hue = (index / 10 - 1) * 15.0;
    // Here index is 10 to 249, so hue runs from 0 to 345 and sector from 0 to 5. Index 30 gives
    // hue 30: sector 0, f 0.5.
    const int sector = int(hue / 60);
    const double f = hue / 60 - sector;
    double c[3];
    switch (sector) {
    case 0:
        c[0] = 1, c[1] = f, c[2] = 0;
        break;
    case 1:
        c[0] = 1 - f, c[1] = 1, c[2] = 0;
        break;
    case 2:
        c[0] = 0, c[1] = 1, c[2] = f;
        break;
    case 3:
        c[0] = 0, c[1] = 1 - f, c[2] = 1;
        break;
    case 4:
        c[0] = f, c[1] = 0, c[2] = 1;
        break;
    default:
        c[0] = 1, c[1] = 0, c[2] = 1 - f;
        break;
    }
    const int digit = index % 10;
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // An odd last digit moves each component halfway to 1 before the brightness scales it:
        // index 31 gives 255, 191, 127.
        const double component = digit % 2 ? c[i] + (1 - c[i]) / 2 : c[i];
        out[i] = int(component * brightness[digit]);
    }
    return rgb(out[0], out[1], out[2]);
}

TColor ColorFromAci(int index)
{
    // -256 and below stay negative and end as black; negated, -256 would turn into by layer.
    if (index < 0 && index > -256)
        index = -index;
    switch (index) {
    case 0:
        return clCadByBlock;
    case 7:
        return clCadForeground;
    case 256:
        return clCadByLayer;
    case 257:
        return clCadEmpty;
    default:
        return AciToColor(index);
    }
}

TColor ColorFromTrueColor(std::int64_t value)
{
    // Bits above the low 24 are dropped: 0xFF8000 becomes 0x0080FF.
    const int r = int((value >> 16) & 0xFF), g = int((value >> 8) & 0xFF), b = int(value & 0xFF);
    return rgb(r, g, b);
}

} // namespace platform::cadkit
