#include "OpenBoxes.h"

namespace {

int openBoxes = 0; // boxes open now, counting those opened inside another box's loop

} // namespace

OpenBox::OpenBox() {
    ++openBoxes;
}

OpenBox::~OpenBox() {
    --openBoxes;
}

bool AnyMessageBoxOpen() {
    return openBoxes > 0;
}
