#pragma once
// A plain doubly linked list of untyped data pointers, kept inside its
// owner's record (host queues, distributed-clock measurement state). The list
// owns its nodes (from malloc); whether a removal also frees the data (with
// free, so such data must come from malloc) is chosen at each removal.
//
// Every function accepts a null list and then does nothing and returns 0,
// false or null. The list has no lock: a list shared between threads is
// guarded by its owner.

#include <cstdint>

namespace vexo {

struct TLinkNode {
  TLinkNode* prev;
  TLinkNode* next;
  void* data;
};

struct TLinkList {
  TLinkNode* first;
  TLinkNode* last;
  std::int32_t count;
};

// Empties the record without freeing anything (for a fresh record).
void _ecUtl_ListInit(TLinkList* list);
int _ecUtl_ListGetCount(const TLinkList* list);
// Counts by walking the nodes.
int _ecUtl_ListCountNodes(const TLinkList* list);

// False for null data or when no node can be allocated.
bool _ecUtl_ListAppend(TLinkList* list, void* data);
// Appends the data pointers of every node of `source` (shared, not copied).
// False when either list is null, both are the same list, or a node cannot be
// allocated (the nodes appended until then stay).
bool _ecUtl_ListAppendAll(TLinkList* target, const TLinkList* source);

// Data of the node at `index` from 0, null when there is none.
void* _ecUtl_ListGetAt(const TLinkList* list, int index);
// The first node holding exactly this data pointer, or null.
TLinkNode* _ecUtl_ListFindNode(const TLinkList* list, const void* data);

// Unlinks and frees the node (and its data unless keepData) and returns the
// new count; with an empty list or a null node nothing changes and the
// present count is returned. The node must belong to the list.
int _ecUtl_ListRemoveNode(TLinkList* list, TLinkNode* node, bool keepData);
int _ecUtl_ListRemove(TLinkList* list, TLinkNode* node, bool keepData);
// Removes the first node holding the data; false when none holds it.
bool _ecUtl_ListRemoveData(TLinkList* list, void* data, bool keepData);
// Frees every node (and the data unless keepData) and empties the list.
void _ecUtl_ListClear(TLinkList* list, bool keepData);

// Link a new node with `newData` in front of / behind the first node holding
// `existingData`. False for null new data, when no node holds the existing
// data or when no node can be allocated.
bool _ecUtl_ListInsertBefore(TLinkList* list, void* newData, const void* existingData);
bool _ecUtl_ListInsertAfter(TLinkList* list, void* newData, const void* existingData);

// Data of the neighbour of the first node holding `data`, null when none.
void* _ecUtl_ListGetPrevData(const TLinkList* list, const void* data);
void* _ecUtl_ListGetNextData(const TLinkList* list, const void* data);

}  // namespace vexo
