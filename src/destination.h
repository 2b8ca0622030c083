// Where the bytes of a result go, and which files a run has written: an
// output that is the file of standard output or standard error, or "-",
// is written where it stands; no file is written twice in a run.
#ifndef VELL92P_DESTINATION_H
#define VELL92P_DESTINATION_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "file_io.h"
#include "run.h"

// Where a result goes.  An output that is the very file of standard output
// or standard error (whatever name leads to it: /dev/stdout, /dev/fd/1, ...),
// or "-" in the subcommands, is written to that descriptor where it stands,
// as a redirection asks, and the report then goes to the other stream (to
// standard error when the data goes to standard output); a terminal takes
// no binary data unless forced.
struct destination {
    run_output to;
    std::FILE* report = nullptr;
};

// Where output goes for this request: out and err are the run's streams.
destination destination_for(const request& rq, const std::string& output, std::FILE* out, std::FILE* err);

// The files a run has written: none is written twice, nor read again once
// written, whatever names lead to it.  Each is kept as a key of its device
// and inode.  (The page runs one file at a time, each under one name: it
// has none to compare.)
#ifdef VELL92P_MEMORY_FILES_ONLY
struct written_files {
    bool has(const std::string&) const { return false; }
    void add(const std::string&) {}
};
#else
struct written_files {
    std::vector<std::string> keys;

    static std::string key_of(const std::string& name)
    {
        file_id id;
        if (!file_identify(name, &id) || !id.regular)
            return std::string();
        char key[2 * sizeof id.dev];
        std::memcpy(key, &id.dev, sizeof id.dev);
        std::memcpy(key + sizeof id.dev, &id.ino, sizeof id.ino);
        return std::string(key, sizeof key);
    }
    bool has(const std::string& name) const
    {
        const std::string key = key_of(name);
        return !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    void add(const std::string& name)
    {
        const std::string key = key_of(name);
        if (!key.empty())
            keys.push_back(key);
    }
};
#endif

#endif
