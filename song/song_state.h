// What the song side shares with the rest of the library: the list of started Songs, the shared
// silent sample and empty pattern cells, and the intrusive list operations.
#pragma once

#include <reel/records.h>

// The started Songs, in the order they were started; walked by the mixing thread.
extern ListHead playing_songs;
// Stands in every sample slot an instrument does not use; never freed.
extern Sample silent_sample;
// All-zero cells for the largest pattern. Every pattern without cells of its own (stored without
// data or without rows, missing from the file, or past where the file ends) points here, so that
// a small file cannot make the loader allocate empty patterns without bound; song_free leaves it
// alone.
extern NoteCell empty_pattern_cells[MAX_PATTERN_ROWS * MAX_CHANNELS];

// Links `node` in front of `at`; given the head, it appends at the tail. Returns node.
ListHead* list_insert_before(ListHead* node, ListHead* at);
// Unlinks `node` and leaves it linked to itself; a node linked to itself stays as it is.
ListHead* list_remove(ListHead* node);
