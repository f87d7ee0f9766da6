/*
 * Implements the list on malloc'ed nodes, with first, last and count kept in step by each change.
 * Lookups by data go through _ecUtl_ListFindNode, which the remove, insert and neighbour functions
 * build on. In an empty list both ends are null and the count is 0; otherwise the first node's
 * prev and the last node's next are null.
 */
#include "LinkList.h"

#include <cstdlib>

namespace vexo {
namespace {

TLinkNode* NewNode(void* data) {
  auto* node = static_cast<TLinkNode*>(std::malloc(sizeof(TLinkNode)));
  if (node != nullptr) *node = TLinkNode{nullptr, nullptr, data};
  return node;
}

// Mends the neighbours and the list ends but leaves the count and the node's own pointers alone;
// the caller frees the node and lowers the count. For a sole node both ends become null.
void Unlink(TLinkList* list, TLinkNode* node) {
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  if (list->first == node) list->first = node->next;
  if (list->last == node) list->last = node->prev;
}

}  // namespace

void _ecUtl_ListInit(TLinkList* list) {
  if (list == nullptr) return;
  *list = TLinkList{nullptr, nullptr, 0};
}

int _ecUtl_ListGetCount(const TLinkList* list) { return list != nullptr ? list->count : 0; }

// Gives the same number as the stored count while the list is intact, at the cost of a full walk.
int _ecUtl_ListCountNodes(const TLinkList* list) {
  if (list == nullptr) return 0;
  int count = 0;
  for (const TLinkNode* node = list->first; node != nullptr; node = node->next) ++count;
  return count;
}

bool _ecUtl_ListAppend(TLinkList* list, void* data) {
  if (list == nullptr || data == nullptr) return false;
  TLinkNode* node = NewNode(data);
  if (node == nullptr) return false;
  if (list->first != nullptr) {
    // A non-null first implies a non-null last, so last is used without a test of its own.
    list->last->next = node;
    node->prev = list->last;
  } else {
    list->first = node;
  }
  list->last = node;
  ++list->count;
  return true;
}

bool _ecUtl_ListAppendAll(TLinkList* target, const TLinkList* source) {
  // Appending a list to itself would never reach the end of it.
  if (target == nullptr || source == nullptr || target == source) return false;
  // Both lists hold the same data pointers afterwards, so at most one of them may free the data
  // when it is emptied.
  for (const TLinkNode* node = source->first; node != nullptr; node = node->next) {
    if (!_ecUtl_ListAppend(target, node->data)) return false;
  }
  return true;
}

void* _ecUtl_ListGetAt(const TLinkList* list, int index) {
  if (list == nullptr || index < 0) return nullptr;
  const TLinkNode* node = list->first;
  // The walk stops at the end of the list or at the index, whichever comes first; index 2 in a
  // list of two nodes ends on null.
  for (int i = 0; node != nullptr && i < index; ++i) node = node->next;
  return node != nullptr ? node->data : nullptr;
}

TLinkNode* _ecUtl_ListFindNode(const TLinkList* list, const void* data) {
  if (list == nullptr) return nullptr;
  for (TLinkNode* node = list->first; node != nullptr; node = node->next) {
    // Compares addresses, not contents, so equal data in another allocation does not match, and of
    // duplicates the one nearest the front wins.
    if (node->data == data) return node;
  }
  return nullptr;
}

int _ecUtl_ListRemoveNode(TLinkList* list, TLinkNode* node, bool keepData) {
  if (list == nullptr) return 0;
  if (list->first == nullptr || node == nullptr) return list->count;
  // Unlinking reads the node's pointers, so it has to happen before the node is freed.
  Unlink(list, node);
  if (!keepData) std::free(node->data);
  std::free(node);
  return --list->count;
}

int _ecUtl_ListRemove(TLinkList* list, TLinkNode* node, bool keepData) {
  return _ecUtl_ListRemoveNode(list, node, keepData);
}

bool _ecUtl_ListRemoveData(TLinkList* list, void* data, bool keepData) {
  TLinkNode* node = _ecUtl_ListFindNode(list, data);
  if (node == nullptr) return false;
  _ecUtl_ListRemoveNode(list, node, keepData);
  return true;
}

void _ecUtl_ListClear(TLinkList* list, bool keepData) {
  if (list == nullptr) return;
  TLinkNode* node = list->first;
  while (node != nullptr) {
    // The successor is fetched first because node->next is gone once the node is freed.
    TLinkNode* next = node->next;
    if (!keepData) std::free(node->data);
    std::free(node);
    node = next;
  }
  _ecUtl_ListInit(list);
}

bool _ecUtl_ListInsertBefore(TLinkList* list, void* newData, const void* existingData) {
  if (newData == nullptr) return false;
  TLinkNode* found = _ecUtl_ListFindNode(list, existingData);
  // A null list also ends here, since the search returns null for it; below this point list can be
  // used without a check.
  if (found == nullptr) return false;
  TLinkNode* node = NewNode(newData);
  if (node == nullptr) return false;
  node->next = found;
  node->prev = found->prev;
  // Without a predecessor, found was the front node, so the new node takes over as first.
  // Inserting X before A in A, B gives X, A, B, and last stays B.
  if (found->prev != nullptr) found->prev->next = node;
  else list->first = node;
  found->prev = node;
  ++list->count;
  return true;
}

bool _ecUtl_ListInsertAfter(TLinkList* list, void* newData, const void* existingData) {
  if (newData == nullptr) return false;
  TLinkNode* found = _ecUtl_ListFindNode(list, existingData);
  if (found == nullptr) return false;
  TLinkNode* node = NewNode(newData);
  if (node == nullptr) return false;
  node->prev = found;
  node->next = found->next;
  // Mirrors the front case: behind the last node there is no successor to relink, so last moves to
  // the new node instead.
  if (found->next != nullptr) found->next->prev = node;
  else list->last = node;
  found->next = node;
  ++list->count;
  return true;
}

void* _ecUtl_ListGetPrevData(const TLinkList* list, const void* data) {
  const TLinkNode* node = _ecUtl_ListFindNode(list, data);
  // Null means either that the data was not found or that its node is the first; the result does
  // not tell these apart.
  return node != nullptr && node->prev != nullptr ? node->prev->data : nullptr;
}

void* _ecUtl_ListGetNextData(const TLinkList* list, const void* data) {
  const TLinkNode* node = _ecUtl_ListFindNode(list, data);
  return node != nullptr && node->next != nullptr ? node->next->data : nullptr;
}

}  // namespace vexo
