// The generic undo list: which drops it refuses, moves at the ends, jumps and the
// discarded redo tail.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/basic_history.h"

namespace {

struct Step : ISingleSelectListItem {
    explicit Step(int n) : number(n) {}
    void GetText(std::wstring& text) const override { text = std::to_wstring(number); }
    int number;
};

class StepList : public CBasicHistory<Step> {
public:
    // count records numbered 0..count-1, the given one current.
    StepList(int count, int64_t current) {
        for (int i = 0; i < count; ++i) PushRecord(std::make_unique<Step>(i));
        // Set directly, after the pushes, because a push behind an earlier current record would
        // discard the records after it.
        current_ = current;
    }
    void Add(int n) { PushRecord(std::make_unique<Step>(n)); }
    // Runs the numbers together without a separator, which stays readable because the tests use
    // single digits only.
    std::wstring Numbers() const {
        std::wstring all;
        for (int64_t i = 0; i < GetCount(); ++i) all += std::to_wstring(GetRecord(i)->number);
        return all;
    }
};

}  // namespace

// Record 0 is never dropped, so the oldest candidate is record 1. The drop is refused when there
// is no record 1 or when it is the current one.
TEST(BasicHistory, DropOldestKeepsTheFirstAndTheCurrentRecord) {
    struct Case {
        int count;
        int64_t current;
        bool dropped;
        const wchar_t* left;
        // Dropping record 1 moves the later ones down by one, so current 3 becomes 2, while
        // current 0 stays where it is.
        int64_t current_after;
    };
    const Case cases[] = {
        {0, -1, false, L"", -1},    // empty
        {1, 0, false, L"0", 0},     // only the opened record
        {2, 1, false, L"01", 1},    // record 1 is current
        {3, 1, false, L"012", 1},
        {2, 0, true, L"0", 0},      // current 0 with more records: record 1 goes
        {3, 2, true, L"02", 1},
        {4, 3, true, L"023", 2},
        {4, 0, true, L"023", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records, current " << c.current);
        StepList list(c.count, c.current);
        EXPECT_EQ(list.DropOldest(), c.dropped);
        EXPECT_EQ(list.Numbers(), c.left);
        EXPECT_EQ(list.GetCurrentIndex(), c.current_after);
    }
}

// Undo and Redo at an end change nothing, and SelectRecord answers false for the current index and
// for indices outside the list.
TEST(BasicHistory, MovesStopAtTheEnds) {
    StepList list(3, 0);
    list.Undo();
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    list.Redo();
    list.Redo();
    // Two redos have already reached index 2, the last of three records; this one has nowhere to
    // go.
    list.Redo();
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    EXPECT_FALSE(list.SelectRecord(2));  // already current
    EXPECT_FALSE(list.SelectRecord(3));
    EXPECT_FALSE(list.SelectRecord(-1));
    EXPECT_TRUE(list.SelectRecord(1));
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    EXPECT_EQ(list.GetItem(3), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);

    // An empty list has the current index -1, and neither move may change it.
    StepList empty(0, -1);
    empty.Undo();
    empty.Redo();
    EXPECT_EQ(empty.GetCurrentIndex(), -1);
}

TEST(BasicHistory, AddingAfterUndoDiscardsTheRedoTail) {
    StepList list(4, 3);
    list.Undo();
    list.Undo();
    // Two undos went from index 3 to 1, so records 2 and 3 are the redo tail; the new record
    // replaces them and becomes index 2.
    list.Add(7);
    EXPECT_EQ(list.Numbers(), L"017");
    EXPECT_EQ(list.GetCurrentIndex(), 2);
}

TEST(BasicHistory, LimitDropsFromIndexOne) {
    StepList list(0, -1);
    list.SetMaxCount(3);
    for (int i = 0; i < 6; ++i) {
        list.Add(i);
        // The limit is applied after each addition. With 3 allowed, adding 3 gives 0123 and then
        // 023, adding 4 gives 034, and adding 5 gives 045.
        list.EnforceLimits();
    }
    EXPECT_EQ(list.Numbers(), L"045");
}
