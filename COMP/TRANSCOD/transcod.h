// The two-digit transcoding between a card record and the digit text the TESSARIO reader
// stores on a card: a space is "99", a digit d is "0d", a capital letter its code minus 55
// ("10" for A ... "35" for Z).
#pragma once

class CTransCode {
  public:
    virtual ~CTransCode() = default;
    virtual const char* Decoding(const char* text) = 0;
    virtual const char* Encoding(const char* text) = 0;

    static CTransCode* m_pchInst;

  protected:
    // One buffer for both directions: a result stays valid until the next call.
    char m_szResult[124] = {};
};

class CTransCodeTessario : public CTransCode {
  public:
    static constexpr int kMaxChars = 52;
    static constexpr int kMaxDigits = 104;

    static CTransCode* Instance();
    // The card record of a digit text; null for more than 104 digits or a character that
    // is not a digit.
    const char* Decoding(const char* digits) override;
    // The digit text of a card record; null for more than 52 characters or a character
    // other than a space, a digit or a capital letter.
    const char* Encoding(const char* text) override;
};
