#pragma once

// The options of find and replace; the find state starts with all three off.
struct FindOptions {
    bool matchCase = false; // letters with their case (and, for literal search, their accents)
    bool wholeWord = false; // only matches that stand as whole words
    bool regex = false;     // the query is an ICU pattern, the replacement a template

    bool operator==(const FindOptions &) const = default;
};
