/*
 * Defines the shared silent sample and all-zero pattern cells, and the linking and unlinking of
 * nodes in circular sentinel-headed lists.
 */
#include "records/records.h"

namespace reel {

Sample silent_sample{};
NoteCell empty_pattern_cells[MAX_PATTERN_ROWS * MAX_CHANNELS]{};

ListHead* list_insert_before(ListHead* node, ListHead* at) {
    node->next = at;
    node->prev = at->prev;
    at->prev = node;
    node->prev->next = node;
    return node;
}

ListHead* list_remove(ListHead* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // Self-linking makes a second removal rewrite only the node's own links, leaving its former
    // list untouched.
    node->next = node->prev = node;
    return node;
}

}  // namespace reel
