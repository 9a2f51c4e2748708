// The line a row's rules leave behind when a code list of the feature lost values.
#pragma once

#include "common/Report.h"

namespace qorvel {

// Counts, for one row, the code lists its rules read short, and says one line for each when
// the row's values are done, also when a strict number conversion ends the row: the lines come
// before anything the row's end says.
class ListLossLines {
public:
    explicit ListLossLines(ReportChannel& channel) : channel_(channel) {}
    ~ListLossLines() { SayNow(); }
    ListLossLines(const ListLossLines&) = delete;
    ListLossLines& operator=(const ListLossLines&) = delete;

    // Where the row's rule input counts its short lists.
    int* Tally() { return &count_; }
    // Says the lines counted so far, once.
    void SayNow() {
        for (; count_ > 0; --count_) channel_.Say("OVERFLOW --value in list lost!!\n");
    }

private:
    ReportChannel& channel_;
    int count_ = 0;
};

}  // namespace qorvel
