/*
 * Checks the linked list functions for correct links, ends, counts and ownership of the data. The
 * fixture starts each case with an empty list and three malloc blocks, and at the end clears the
 * list and frees what it still holds. A block must therefore either be in the list when the case
 * ends or have been freed exactly once before. After changes, CheckedContents verifies the
 * structure and returns the data pointers, which are compared by address and not by value.
 */
#include "LinkList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace vexo;

// Data blocks from malloc, as the lists that may free their data require.
int* NewValue(int value) {
  auto* data = static_cast<int*>(std::malloc(sizeof(int)));
  *data = value;
  return data;
}

// Walks the list both ways and checks the links, the ends and the count.
std::vector<void*> CheckedContents(const TLinkList& list) {
  std::vector<void*> forward;
  // Null at the start serves two checks: the first node must have no predecessor, and an empty
  // list must have a null last.
  const TLinkNode* previous = nullptr;
  for (const TLinkNode* node = list.first; node != nullptr; node = node->next) {
    EXPECT_EQ(node->prev, previous);
    forward.push_back(node->data);
    previous = node;
  }
  EXPECT_EQ(list.last, previous);
  EXPECT_EQ(static_cast<std::size_t>(list.count), forward.size());
  // Compares a count obtained from the list function with the stored one, which must stay in step
  // through each insert and removal.
  EXPECT_EQ(_ecUtl_ListCountNodes(&list), list.count);
  return forward;
}

class LinkList : public ::testing::Test {
 protected:
  void SetUp() override { _ecUtl_ListInit(&list_); }
  // The flag says whether to keep the data, so false frees the blocks still in the list.
  void TearDown() override { _ecUtl_ListClear(&list_, false); }

  void AppendThree() {
    // A failed ASSERT leaves only this helper, not the case that called it.
    for (int* value : {a_, b_, c_}) ASSERT_TRUE(_ecUtl_ListAppend(&list_, value));
  }

  TLinkList list_{};
  // The list takes over a block once it is appended; the fixture does not free these pointers
  // itself, so a case that keeps a block out of the list has to free it.
  int* a_ = NewValue(1);
  int* b_ = NewValue(2);
  int* c_ = NewValue(3);
};

TEST_F(LinkList, AppendKeepsOrderAndRefusesNullData) {
  AppendThree();
  EXPECT_FALSE(_ecUtl_ListAppend(&list_, nullptr));
  EXPECT_EQ(CheckedContents(list_), (std::vector<void*>{a_, b_, c_}));
  EXPECT_EQ(_ecUtl_ListGetCount(&list_), 3);
  EXPECT_EQ(_ecUtl_ListGetAt(&list_, 0), a_);
  EXPECT_EQ(_ecUtl_ListGetAt(&list_, 2), c_);
  // An index outside 0 to count - 1 gives null at either end.
  EXPECT_EQ(_ecUtl_ListGetAt(&list_, 3), nullptr);
  EXPECT_EQ(_ecUtl_ListGetAt(&list_, -1), nullptr);
}

TEST_F(LinkList, RemovingNodesRelinksNeighboursAndEnds) {
  AppendThree();
  // Returns the number of nodes left, here 3 - 1 = 2. The middle node goes, so a_ and c_ must be
  // linked to each other.
  EXPECT_EQ(_ecUtl_ListRemoveNode(&list_, _ecUtl_ListFindNode(&list_, b_), true), 2);
  EXPECT_EQ(CheckedContents(list_), (std::vector<void*>{a_, c_}));
  EXPECT_EQ(*b_, 2);  // kept: still ours to free
  std::free(b_);

  EXPECT_EQ(_ecUtl_ListRemove(&list_, list_.first, false), 1);  // frees a_
  EXPECT_EQ(CheckedContents(list_), (std::vector<void*>{c_}));
  // This is the only node left, so first and last must both become null.
  EXPECT_TRUE(_ecUtl_ListRemoveData(&list_, c_, false));
  EXPECT_EQ(list_.first, nullptr);
  EXPECT_EQ(list_.last, nullptr);
  EXPECT_EQ(list_.count, 0);

  EXPECT_EQ(_ecUtl_ListRemoveNode(&list_, nullptr, false), 0);  // empty: nothing happens
  EXPECT_FALSE(_ecUtl_ListRemoveData(&list_, c_, false));
}

TEST_F(LinkList, RemovingTheLastNodeMovesTheEnd) {
  AppendThree();
  // With the tail gone, last has to step back to b_ and the next link of b_ has to become null.
  EXPECT_EQ(_ecUtl_ListRemoveNode(&list_, list_.last, false), 2);
  EXPECT_EQ(CheckedContents(list_), (std::vector<void*>{a_, b_}));
  EXPECT_EQ(_ecUtl_ListRemoveNode(&list_, nullptr, false), 2);  // null node: nothing happens
}

TEST_F(LinkList, ClearKeepsOrFreesTheData) {
  AppendThree();
  _ecUtl_ListClear(&list_, true);
  EXPECT_EQ(CheckedContents(list_), std::vector<void*>{});
  // Kept data is intact and still ours: freeing it must not be a double free.
  EXPECT_EQ(*a_ + *b_ + *c_, 6);
  // A cleared list takes new nodes without another init. The same blocks go back in, so the clear
  // below is their first and only release.
  AppendThree();
  _ecUtl_ListClear(&list_, false);  // frees a_, b_, c_
  EXPECT_EQ(list_.count, 0);
}

TEST_F(LinkList, InsertBeforeAndAfterFoundNodes) {
  AppendThree();
  int* front = NewValue(0);
  int* back = NewValue(4);
  int* middle = NewValue(5);
  EXPECT_TRUE(_ecUtl_ListInsertBefore(&list_, front, a_));
  EXPECT_TRUE(_ecUtl_ListInsertAfter(&list_, back, c_));
  // Inserting after a_ pushes b_ back one place, which gives front, a_, middle, b_, c_, back.
  EXPECT_TRUE(_ecUtl_ListInsertAfter(&list_, middle, a_));
  EXPECT_EQ(CheckedContents(list_), (std::vector<void*>{front, a_, middle, b_, c_, back}));

  int stranger = 0;
  // The refusal matters for cleanup too: stranger lives on the stack, and if it entered the list,
  // TearDown would pass it to free.
  EXPECT_FALSE(_ecUtl_ListInsertBefore(&list_, &stranger, &stranger));  // no such node
  EXPECT_FALSE(_ecUtl_ListInsertAfter(&list_, nullptr, a_));
  EXPECT_EQ(list_.count, 6);

  EXPECT_EQ(_ecUtl_ListGetPrevData(&list_, middle), a_);
  EXPECT_EQ(_ecUtl_ListGetNextData(&list_, middle), b_);
  EXPECT_EQ(_ecUtl_ListGetPrevData(&list_, front), nullptr);
  EXPECT_EQ(_ecUtl_ListGetNextData(&list_, back), nullptr);
  // Null means either no neighbour or data not in the list, so a caller cannot tell the two apart
  // from the result.
  EXPECT_EQ(_ecUtl_ListGetNextData(&list_, &stranger), nullptr);
}

TEST_F(LinkList, AppendAllSharesTheDataOfAnotherList) {
  AppendThree();
  TLinkList copy;
  // copy is declared without an initialiser, so its links are undefined until this call.
  _ecUtl_ListInit(&copy);
  EXPECT_TRUE(_ecUtl_ListAppendAll(&copy, &list_));
  // The copy has nodes of its own that point to the same three blocks.
  EXPECT_EQ(CheckedContents(copy), (std::vector<void*>{a_, b_, c_}));
  EXPECT_FALSE(_ecUtl_ListAppendAll(&list_, &list_));  // a list onto itself would never end
  EXPECT_EQ(list_.count, 3);
  // Freeing the data here would make TearDown free the same blocks again.
  _ecUtl_ListClear(&copy, true);  // the data belongs to list_
}

// Uses no fixture because no list exists: counts come back as 0, flags as false and pointers as
// null.
TEST(LinkListNull, EveryFunctionAcceptsANullList) {
  int data = 0;
  _ecUtl_ListInit(nullptr);
  _ecUtl_ListClear(nullptr, false);
  EXPECT_EQ(_ecUtl_ListGetCount(nullptr), 0);
  EXPECT_EQ(_ecUtl_ListCountNodes(nullptr), 0);
  EXPECT_FALSE(_ecUtl_ListAppend(nullptr, &data));
  EXPECT_FALSE(_ecUtl_ListAppendAll(nullptr, nullptr));
  EXPECT_EQ(_ecUtl_ListGetAt(nullptr, 0), nullptr);
  EXPECT_EQ(_ecUtl_ListFindNode(nullptr, &data), nullptr);
  EXPECT_EQ(_ecUtl_ListRemoveNode(nullptr, nullptr, false), 0);
  EXPECT_EQ(_ecUtl_ListRemove(nullptr, nullptr, false), 0);
  EXPECT_FALSE(_ecUtl_ListRemoveData(nullptr, &data, false));
  EXPECT_FALSE(_ecUtl_ListInsertBefore(nullptr, &data, &data));
  EXPECT_FALSE(_ecUtl_ListInsertAfter(nullptr, &data, &data));
  EXPECT_EQ(_ecUtl_ListGetPrevData(nullptr, &data), nullptr);
  EXPECT_EQ(_ecUtl_ListGetNextData(nullptr, &data), nullptr);
}

}  // namespace
