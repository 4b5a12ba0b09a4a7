// The ballot box's two-line display: base class with the screen mirror, and the TESSARIO
// family, whose display exists only on the screen.
#pragma once

class CLcd {
  public:
    // Room of each line buffer: 64 characters and the terminator.
    static constexpr int kLineSize = 65;
    // Columns a line holds.
    static constexpr int kColumns = 60;

    CLcd() = default;
    virtual ~CLcd() = default;
    virtual int Initialise();
    virtual int Display(int line, int column, const char* text);
    // Updates the line buffer and mirrors the lines on the screen.
    virtual int DisplayScreen(int line, int column, const char* text);

    static CLcd* Inst() { return m_phInst; }
    const char* LineText(int line) const { return line == 0 ? m_szLine0 : m_szLine1; }

  protected:
    static CLcd* m_phInst;

  private:
    char m_szLine0[kLineSize] = {};
    char m_szLine1[kLineSize] = {};
};

class CLcdTessariUrne : public CLcd {
  public:
    static CLcd* Instance();

    int Initialise() override { return 0; }
    int Display(int line, int column, const char* text) override {
        return DisplayScreen(line, column, text);
    }
};
