#pragma once

// The read-modify-write steps the store's operations share (internal to the store).

#include "store/files/SharedFolder.h"
#include "store/formats/Integer.h"
#include "store/formats/Lines.h"

namespace store {

// One step on a shared file: under the folder's lock the file is loaded fresh, change edits
// its lines, and they are written back whole, so no line another client wrote is lost.
// Replaced, not appended: these steps change lines (profiles' counters and states).
// Returns the lines written.
template<class Change> Lines updateFile(const SharedFolder& folder, const QString& relativePath, Change change)
{
    const auto held = folder.lock();
    Lines lines = folder.load(relativePath);
    change(lines);
    folder.save(relativePath, lines);
    return lines;
}

// Raises the counter on line i by one (wrapping at the 32-bit limit); the integer failure,
// with the lines unchanged, when the line is not an integer.
inline void raiseCounter(Lines& lines, qsizetype i)
{
    replaceLine(lines, i, writeInteger(wrappingAdd(readInteger(lineAt(lines, i)), 1)));
}

} // namespace store
