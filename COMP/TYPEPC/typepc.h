// The station PC's hardware description: the record CTypePc and the file c:\PcType.dat
// that holds it, three 16-bit little-endian values (PC type, light-pen type, card-reader
// type), six bytes without header or line end.
#pragma once

#include <cstdint>

enum e_PcType : std::int16_t {
    PC_UNKNOWN = 0,
    PC_ORVAN_VOTE_1 = 1,  // ORVAN voting machine, first ROM variant
    PC_ORVAN_VOTE_2 = 2,
    PC_ORVAN_URNE_1 = 3,  // ORVAN ballot box, BIOS 1.0.1
    PC_ORVAN_URNE_2 = 4,  // BIOS 2.0.0
    PC_TESSARIO_VOTE = 5,
    PC_TESSARIO_VOTE_2 = 6,
    PC_TESSARIO_URNE_2 = 7,
    PC_TESSARIO_URNE = 8,
};

enum e_LightPen : std::int16_t { LIGHTPEN_NONE = 0 };
enum e_MagReader : std::int16_t { MAGREADER_NONE = 0 };

class CTypePc {
  public:
    CTypePc() = default;
    ~CTypePc() = default;

    void SetPcType(e_PcType type) { m_ePcType = type; }
    void SetLightPenType(e_LightPen type) { m_eLightPen = type; }
    void SetMagCardType(e_MagReader type) { m_eMagReader = type; }
    e_PcType GetPcType() const { return m_ePcType; }
    e_LightPen GetLightPenType() const { return m_eLightPen; }
    e_MagReader GetMagCardType() const { return m_eMagReader; }

    // The six bytes of the file, and back.
    void ToBytes(unsigned char bytes[6]) const;
    void FromBytes(const unsigned char* bytes, long count);

  private:
    e_PcType m_ePcType = PC_UNKNOWN;
    e_LightPen m_eLightPen = LIGHTPEN_NONE;
    e_MagReader m_eMagReader = MAGREADER_NONE;
};

struct s_Definition {
    e_PcType ePcType;
    e_MagReader eMagReader;
    e_LightPen eLightPen;
    std::int16_t iStatus;  // 0 after a read; the read's negative result otherwise (-1: no file)
};

// Reads c:\PcType.dat.
s_Definition LoadDefinitionFile();
