#pragma once
#include <string>

namespace varnex {

// What was found of a save that was stopped half-way through rewriting a
// file in place, which it keeps a copy of the previous version for.
enum class HalfSaved {
    No,        // nothing of the kind, or a copy that matched the file
    Restored,  // the file was half-written; the previous version was put back
    Kept,      // it could not be put back: the copy is still there
};

struct FileSaveOutcome {
    bool written = false;
    HalfSaved leftover = HalfSaved::No;
    std::string copy;  // where the previous version is kept, when Kept
};

// Writes `bytes` as the whole content of the regular file that `path` leads
// to through symbolic links (a link to a file not there yet creates that
// file). It replaces the file in one step where the folder allows, keeping
// its permission bits and owner. A file with further hard links, one whose
// owner a new file would not keep, or one in a folder that takes no new file,
// is rewritten in place instead: a copy of the previous version is kept first
// (beside the file as ".NAME.varnex-old", or, where the folder takes no new
// file, in the user's state folder) and removed once the new content is on
// disk, so that a save stopped half-way can be undone (RecoverHalfSaved).
// Saves of one file take turns, by a lock on it; such a copy left by an
// earlier save is dealt with first.
//
// `written` is false, and nothing changes, when the path names anything but
// a regular file (a folder, a FIFO, a device, a socket: none is opened), a
// file the user may not write, or a place that takes no file; it is true
// only when, once written, the path names the file written.
FileSaveOutcome SaveWholeFile(const std::string& path, const std::string& bytes);

// Before a read: puts back the previous version of a file whose rewrite in
// place was stopped half-way, from the copy that rewrite kept, and removes
// the copy. Kept, with `copy` naming it, when the file cannot be written.
HalfSaved RecoverHalfSaved(const std::string& path, std::string* copy = nullptr);

// For tests: called at each step of a save with the path that step concerns
// ("locked", then "renaming" and "renamed" where the file is replaced, or
// "kept", "cut" (a shorter content only), "written" and "synced" where it
// is rewritten in place).
using SaveStepHook = void (*)(const char* step, const std::string& path);
void SetSaveStepHook(SaveStepHook hook);

}  // namespace varnex
