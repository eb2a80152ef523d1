#include "StrUtils.hpp"

String LeftStr(const String& AText, int ACount) {
    std::size_t end = 0;
    for (int characters = 0; end < AText.size() && characters < ACount; ++characters) {
        ++end;
        // UTF-8 continuation bytes belong to the character before them.
        while (end < AText.size() && (static_cast<unsigned char>(AText[end]) & 0xc0) == 0x80)
            ++end;
    }
    return AText.substr(0, end);
}
