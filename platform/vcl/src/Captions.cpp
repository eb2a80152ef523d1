// Which caption names an edit box for a screen reader: the label that stands next to it, as a
// sighted user reads the window. The same on every back end; each shows the names its own
// way (ShowAccessibleName).
#include <algorithm>
#include <map>
#include <vector>

#include "Backend.h"
#include "ComCtrls.hpp"
#include "StdCtrls.hpp"

namespace {

// How far from a box its caption may stand, in designed pixels, scaled with the controls: the
// design's captions stand 3 to 14 pixels from their boxes, and a label sized to its caption
// in a scaled font may stand farther (at 144 pixels per inch under Wine "Package Size" stands
// 26 pixels from its box, where 14 scaled is 22).
constexpr int kCaptionReach = 20;

struct Placed {
    TControl* control;
    int left, top, right, bottom; // in the form's client coordinates
};

// Every control on the parent and on each windowed one of them, placed in the form's client
// coordinates (a child's place counts from its parent's top-left corner).
void Collect(const TWinControl& parent, int originX, int originY, std::vector<Placed>& placed) {
    for (TControl* control : VclInternals::State(parent).children) {
        if (!control->Visible())
            continue;
        const int left = originX + control->Left();
        const int top = originY + control->Top();
        placed.push_back({control, left, top, left + control->Width(), top + control->Height()});
        if (VclInternals::State(*control).windowed)
            Collect(static_cast<const TWinControl&>(*control), left, top, placed);
    }
}

bool Overlap(int start, int end, int otherStart, int otherEnd) {
    return std::min(end, otherEnd) > std::max(start, otherStart);
}

// How far the label stands from the box, and in which reading order a tie is decided (above,
// then to the left, then below); none when it stands elsewhere or out of reach.
struct Standing {
    int distance;
    int preference;
    bool operator<(const Standing& other) const {
        return distance != other.distance ? distance < other.distance
                                          : preference < other.preference;
    }
};

bool StandsBeside(const Placed& label, const Placed& box, int reach, Standing& standing) {
    const bool across = Overlap(label.left, label.right, box.left, box.right);
    const bool along = Overlap(label.top, label.bottom, box.top, box.bottom);
    if (across && label.bottom <= box.top)
        standing = {box.top - label.bottom, 0};
    else if (along && label.right <= box.left)
        standing = {box.left - label.right, 1};
    else if (across && label.top >= box.bottom)
        standing = {label.top - box.bottom, 2};
    else
        return false;
    return standing.distance <= reach;
}

// A caption's parts: its words or groups of words, split at runs of two or more blanks
// ("Min         Max         Curent" gives three).
std::vector<String> CaptionParts(const String& caption) {
    std::vector<String> parts;
    std::size_t at = caption.find_first_not_of(' ');
    while (at != String::npos) {
        std::size_t end = caption.find("  ", at);
        parts.push_back(caption.substr(at, end == String::npos ? String::npos : end - at));
        at = end == String::npos ? end : caption.find_first_not_of(' ', end);
    }
    return parts;
}

} // namespace

void VclInternals::NameControlsByCaptions(TForm& form) {
    std::vector<Placed> placed;
    Collect(form, 0, 0, placed);
    const int reach = ControlScale(form).Apply(kCaptionReach);
    // The label and box that stand nearest go together first, and so on: a box takes the
    // first label left for it, and a label names no box farther than the first it names
    // (a heading stands as near to each of its boxes).
    struct Pairing {
        Standing standing;
        TLabel* label;
        const Placed* box;
    };
    std::vector<Pairing> pairings;
    for (const Placed& box : placed) {
        if (dynamic_cast<TEdit*>(box.control) == nullptr &&
            dynamic_cast<TRichEdit*>(box.control) == nullptr)
            continue;
        for (const Placed& candidate : placed) {
            auto* label = dynamic_cast<TLabel*>(candidate.control);
            Standing standing{};
            if (label != nullptr && !label->Caption().empty() &&
                StandsBeside(candidate, box, reach, standing))
                pairings.push_back({standing, label, &box});
        }
    }
    std::stable_sort(pairings.begin(), pairings.end(),
                     [](const Pairing& a, const Pairing& b) { return a.standing < b.standing; });
    std::map<TLabel*, std::vector<const Placed*>> headed;
    std::map<TLabel*, int> labelDistance;
    std::vector<const Placed*> named;
    for (const Pairing& pairing : pairings) {
        if (std::find(named.begin(), named.end(), pairing.box) != named.end())
            continue;
        const auto taken = labelDistance.find(pairing.label);
        if (taken != labelDistance.end() && taken->second != pairing.standing.distance)
            continue;
        labelDistance[pairing.label] = pairing.standing.distance;
        headed[pairing.label].push_back(pairing.box);
        named.push_back(pairing.box);
    }
    // A heading over several boxes with as many parts names them left to right, a part each;
    // otherwise each box has the whole caption.
    for (auto& [label, boxes] : headed) {
        std::sort(boxes.begin(), boxes.end(),
                  [](const Placed* a, const Placed* b) { return a->left < b->left; });
        const std::vector<String> parts = CaptionParts(label->Caption());
        const bool onePartEach = boxes.size() > 1 && parts.size() == boxes.size();
        for (std::size_t at = 0; at < boxes.size(); ++at)
            ShowAccessibleName(static_cast<TWinControl&>(*boxes[at]->control), label,
                               onePartEach ? parts[at] : label->Caption());
    }
    // A rich edit pane that no caption names is named by its first line as the window first
    // shows: an output pane's initial line says what the pane is for ("Место вывода
    // результатов "), and the results that replace it later are no name, also when the
    // window is shown again.
    for (const Placed& box : placed) {
        auto* pane = dynamic_cast<TRichEdit*>(box.control);
        if (pane == nullptr || pane->Lines().Count() == 0 ||
            std::find(named.begin(), named.end(), &box) != named.end())
            continue;
        std::optional<String>& name = State(*pane).firstLineName;
        if (!name)
            name = pane->Lines().Strings(0);
        ShowAccessibleName(*pane, nullptr, *name);
    }
}
