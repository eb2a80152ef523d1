// The message of the engine's construction failure, or empty when it was built.
#pragma once

#include <string>

#include "Icmp.h"

inline std::string constructionError() {
    try {
        TICMP engine;
    } catch (const TICMPException& error) {
        return error.Message();
    }
    return "";
}
