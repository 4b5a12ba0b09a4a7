/*
 * Converts the hardware record to and from its six-byte form and loads it from disk.
 * LoadDefinitionFile lets a default CTypePc decode the bytes read, then copies its three values
 * into the result.
 */
#include "typepc.h"

#include "cfile.h"

void CTypePc::ToBytes(unsigned char bytes[6]) const {
    const std::int16_t values[3] = {m_ePcType, m_eLightPen, m_eMagReader};
    for (int i = 0; i < 3; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(values[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>((values[i] >> 8) & 0xFF);
    }
}

void CTypePc::FromBytes(const unsigned char* bytes, long count) {
    unsigned char all[6] = {};
    unsigned char current[6];
    ToBytes(current);
    // With a count of 2 the PC type comes from the file, while bytes 2 to 5 repeat the current
    // light-pen and reader types.
    for (int i = 0; i < 6; ++i)
        all[i] = i < count ? bytes[i] : current[i];  // a short file leaves the rest as it is
    auto value = [&](int i) {
        // No range check follows, so a number outside the enumerators is passed on as it is.
        return static_cast<std::int16_t>(all[2 * i] | (all[2 * i + 1] << 8));
    };
    m_ePcType = static_cast<e_PcType>(value(0));
    m_eLightPen = static_cast<e_LightPen>(value(1));
    m_eMagReader = static_cast<e_MagReader>(value(2));
}

s_Definition LoadDefinitionFile() {
    CTypePc type;
    CFile file("c:\\PcType.dat", "r");
    unsigned char bytes[6];
    long n = file.Read(bytes, sizeof bytes);
    s_Definition d{PC_UNKNOWN, MAGREADER_NONE, LIGHTPEN_NONE, 0};
    // A count of 0 also passes as a read: the defaults stay and the status is 0.
    if (n >= 0) {
        type.FromBytes(bytes, n);
        d.ePcType = type.GetPcType();
        d.eMagReader = type.GetMagCardType();
        d.eLightPen = type.GetLightPenType();
    } else {
        d.iStatus = static_cast<std::int16_t>(n);
    }
    return d;
}
