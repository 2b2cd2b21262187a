// ds_stack, ds_queue and ds_priority.
#include "DSTestUtil.h"

namespace {

// Checks the stack and the queue through their script functions, looking into CDS_Queue where the
// layout of the slots matters. The exact texts pin the saved form, and the copy and clear tests
// work on structures that still hold values already popped or dequeued.
class DsStackQueue : public DSTest {};
// Separate suite for the priority queue, whose answers depend on slot order and on the precision
// set for comparisons.
class DsPriority : public DSTest {};

TEST_F(DsStackQueue, StackPushPopTop) {
    int s = Id("ds_stack_create");
    // Several values are pushed from left to right, so the last argument ends on top.
    Call("ds_stack_push", {s, 1, 2, "three"});
    EXPECT_EQ(Call("ds_stack_pop", {s}).str(), "three");
    EXPECT_EQ(Call("ds_stack_top", {s}).real(), 2);
    EXPECT_EQ(Call("ds_stack_size", {s}).real(), 2);
    // With the id alone there is nothing to push, and the call answers with the missing-structure
    // message although s exists. Enqueue stays silent in the same case.
    Call("ds_stack_push", {s});
    EXPECT_EQ(TakeError(), "Data structure with index does not exist.");
    Call("ds_stack_push", {s + 0.9, 9});  // id truncated
    EXPECT_EQ(Call("ds_stack_top", {s}).real(), 9);
    Call("ds_stack_clear", {s});
    // Popping an empty stack gives the number 0, not undefined.
    EXPECT_EQ(Call("ds_stack_pop", {s}).real(), 0);
    EXPECT_EQ(Call("ds_stack_empty", {s}).real(), 1);
}

TEST_F(DsStackQueue, StackTextRoundTrip) {
    int s = Id("ds_stack_create");
    // Header 101 (65000000, low byte first) and a count of 0.
    EXPECT_EQ(Call("ds_stack_write", {s}).str(), "6500000000000000");
    Call("ds_stack_push", {s, 1, "ab"});
    std::string text = Call("ds_stack_write", {s}).str();
    // After header and count 2 come the values from the bottom up: kind 0 with the eight bytes of
    // 1.0, then kind 1, length 2 and 6162 for "ab".
    EXPECT_EQ(text, "650000000200000000000000000000000000F03F01000000020000006162");
    int t = Id("ds_stack_create");
    Call("ds_stack_read", {t, text});
    EXPECT_EQ(Call("ds_stack_pop", {t}).str(), "ab");
    EXPECT_EQ(Call("ds_stack_pop", {t}).real(), 1);
}

TEST_F(DsStackQueue, QueueCompactsAtTheTwentyFirstDequeue) {
    int q = Id("ds_queue_create");
    for (int i = 1; i <= 40; ++i) Call("ds_queue_enqueue", {q, i});
    // The script functions do not show the head index, so the test watches the object directly.
    CDS_Queue* queue = g_DSQueues.Get(q);
    for (int i = 1; i <= 21; ++i) {
        EXPECT_EQ(Call("ds_queue_dequeue", {q}).real(), i);
        // Dequeuing just moves the head until it would reach 21. Then the 19 values left are moved
        // to the front, the head returns to 0 and the end drops from 40 to 19.
        EXPECT_EQ(queue->m_head, i < 21 ? i : 0) << i;
    }
    EXPECT_EQ(queue->m_end, 19);
    EXPECT_EQ(Call("ds_queue_head", {q}).real(), 22);
    EXPECT_EQ(Call("ds_queue_tail", {q}).real(), 40);
    EXPECT_EQ(Call("ds_queue_size", {q}).real(), 19);
    Call("ds_queue_enqueue", {q});  // nothing, no message
    EXPECT_EQ(TakeError(), "");
}

TEST_F(DsStackQueue, QueueTextAndCopy) {
    int q = Id("ds_queue_create");
    // Header 201 (C9000000) followed by three zero words.
    EXPECT_EQ(Call("ds_queue_write", {q}).str(), "C9000000000000000000000000000000");
    for (int i = 0; i < 16; ++i) Call("ds_queue_enqueue", {q, "v" + std::to_string(i)});
    // Leaves the head at slot 1, so the copy and the text must both cope with a queue that does
    // not begin at its first slot.
    Call("ds_queue_dequeue", {q});
    int c = Id("ds_queue_create");
    Call("ds_queue_copy", {c, q});
    EXPECT_EQ(Call("ds_queue_size", {c}).real(), 15);
    EXPECT_EQ(Call("ds_queue_tail", {c}).str(), "v15");
    std::string text = Call("ds_queue_write", {q}).str();
    int r = Id("ds_queue_create");
    Call("ds_queue_read", {r, text});
    EXPECT_EQ(Call("ds_queue_write", {r}).str(), text);  // head, end and every slot
    EXPECT_EQ(Call("ds_queue_head", {r}).str(), "v1");
    // A stack's text is not a queue's.
    Call("ds_queue_read", {r, "6500000000000000"});
    // The wrong header is refused, and r keeps its 15 values.
    EXPECT_EQ(Call("ds_queue_size", {r}).real(), 15);
}

TEST_F(DsStackQueue, QueueHelpers) {
    int q = DS_CreateQueue();
    // Values come as pairs of number and text: a null text stores the number, otherwise the text
    // is stored.
    DS_QueueEnqueueValues(q, 2, 1.5, static_cast<const char*>(nullptr), 0.0, "text");
    EXPECT_EQ(DS_QueueSize(q), 2);
    // An id without a queue counts as size 0.
    EXPECT_EQ(DS_QueueSize(-1), 0);
    Result r;
    DS_QueueDequeue(q, &r.v);
    EXPECT_EQ(r.real(), 1.5);
    DS_QueueDequeue(q, &r.v);
    EXPECT_EQ(r.str(), "text");
    DS_QueueClear(q);
    DS_QueueClear(-1);
    EXPECT_EQ(DS_QueueSize(q), 0);
}

TEST_F(DsPriority, TiesGoToTheLowestSlot) {
    int p = Id("ds_priority_create");
    Call("ds_priority_add", {p, "a", 5});
    Call("ds_priority_add", {p, "b", 1});
    Call("ds_priority_add", {p, "c", 1});
    EXPECT_EQ(Call("ds_priority_find_min", {p}).str(), "b");
    // "b" and "c" share priority 1; "b" was added earlier and so sits in the lower slot.
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).str(), "b");
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).str(), "c");
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).str(), "a");
    // An empty queue answers differently by function: the deletes give 0, the finds give
    // undefined.
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).real(), 0);
    EXPECT_TRUE(Call("ds_priority_find_min", {p}).undefined());
    EXPECT_TRUE(Call("ds_priority_find_max", {p}).undefined());
}

TEST_F(DsPriority, PrecisionDecidesTiesOfTheMaximum) {
    int p = Id("ds_priority_create");
    Call("ds_priority_add", {p, "first", 1});
    Call("ds_priority_add", {p, "second", 1.000000001});
    // The priorities differ by one part in 1e9, which the default precision treats as equal, so
    // the lower slot wins. With precision 0 the larger number wins.
    EXPECT_EQ(Call("ds_priority_find_max", {p}).str(), "first");
    Call("ds_set_precision", {0});
    EXPECT_EQ(Call("ds_priority_find_max", {p}).str(), "second");
    Call("ds_priority_add", {p, "text", "zzz"});
    // A text priority ranks above the numbers when looking for the maximum.
    EXPECT_EQ(Call("ds_priority_delete_max", {p}).str(), "text");
}

TEST_F(DsPriority, FindChangeDeleteAndText) {
    int p = Id("ds_priority_create");
    Call("ds_priority_add", {p, "x", 3});
    Call("ds_priority_add", {p, "y", 4});
    Call("ds_priority_add", {p, "x", 9});
    // A value may be present more than once; find, change and delete act on the lowest slot that
    // holds it. Here that is the "x" with 3, not the one with 9.
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "x"}).real(), 3);
    EXPECT_TRUE(Call("ds_priority_find_priority", {p, "none"}).undefined());
    Call("ds_priority_change_priority", {p, "x", 0.5});
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "x"}).real(), 0.5);
    Call("ds_priority_delete_value", {p, "x"});  // the last entry takes its slot
    // Slot 0 now holds the former last entry, "x" with 9, and "y" with 4 is still in slot 1.
    EXPECT_EQ(Call("ds_priority_find_priority", {p, "x"}).real(), 9);
    EXPECT_EQ(Call("ds_priority_size", {p}).real(), 2);
    int one = Id("ds_priority_create");
    Call("ds_priority_add", {one, "a", 2});
    // Header 501 and count 1, then the priorities before the values: kind 0 with the bytes of 2.0,
    // then kind 1, length 1 and 61 for "a".
    EXPECT_EQ(Call("ds_priority_write", {one}).str(), "F501000001000000000000000000000000000040010000000100000061");
    int back = Id("ds_priority_create");
    Call("ds_priority_read", {back, Call("ds_priority_write", {p}).str()});
    EXPECT_EQ(Call("ds_priority_write", {back}).str(), Call("ds_priority_write", {p}).str());
    Call("ds_priority_copy", {one, p});
    // Had the old "a" with priority 2 survived the copy, it would be the minimum; "y" with 4 shows
    // the contents were replaced.
    EXPECT_EQ(Call("ds_priority_find_min", {one}).str(), "y");
}

}  // namespace

namespace {

// Popped and dequeued strings stay in their slots; clears and copies must
// release them (the leak checker of the sanitizer build sees the rest).
TEST_F(DsStackQueue, LeftoverSlotsAreReleased) {
    int big = Id("ds_stack_create"), small = Id("ds_stack_create");
    for (int i = 0; i < 40; ++i) Call("ds_stack_push", {big, "s" + std::to_string(i)});
    // Ten values stay live and thirty strings remain in slots above the top. The copy from a
    // one-entry stack has to release both groups.
    for (int i = 0; i < 30; ++i) Call("ds_stack_pop", {big});
    Call("ds_stack_push", {small, "one"});
    Call("ds_stack_copy", {big, small});
    EXPECT_EQ(Call("ds_stack_size", {big}).real(), 1);
    EXPECT_EQ(Call("ds_stack_pop", {big}).str(), "one");
    int q = Id("ds_queue_create"), q1 = Id("ds_queue_create");
    for (int i = 0; i < 40; ++i) Call("ds_queue_enqueue", {q, "q" + std::to_string(i)});
    Call("ds_queue_enqueue", {q1, "x"});
    // Here all forty strings are still live when the shorter queue replaces them.
    Call("ds_queue_copy", {q, q1});
    EXPECT_EQ(Call("ds_queue_head", {q}).str(), "x");
    Call("ds_stack_clear", {big});
}

}  // namespace
