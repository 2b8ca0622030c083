// Where the bytes of a result go, and which files a run has written: an
// output that is the file of standard output or standard error, or "-",
// is written where it stands; no file is written twice in a run.
#ifndef VELL92P_DESTINATION_H
#define VELL92P_DESTINATION_H

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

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
    file_id id; // the output's file, where one stands there
};

// The files a run has written: none is written twice, nor read again once
// written, whatever names lead to it.  Each is kept as a key of its device
// and inode; a file whose save is held for the batch by the key of the file
// it replaces, until the batch puts it in place.  (The page runs one file at
// a time, each under one name: it has none to compare.)
#ifdef VELL92P_MEMORY_FILES_ONLY
struct written_files {
    static std::string key_of(const file_id&) { return std::string(); }
    static std::string key_of(const std::string&) { return std::string(); }
    bool has(const std::string&) const { return false; }
    void add(const std::string&) {}
    void add_saved(const file_id&, const std::string&) {}
    void hold(const std::string&) {}
    void settle() {}
};
#else
struct written_files {
    std::unordered_set<std::string> keys; // looked up once a file: a run may write many
    std::unordered_set<std::string> held; // as many as a batch holds, looked up as often

    static std::string key_of(const file_id& id)
    {
        if (!id.regular)
            return std::string();
        char key[2 * sizeof id.dev];
        std::memcpy(key, &id.dev, sizeof id.dev);
        std::memcpy(key + sizeof id.dev, &id.ino, sizeof id.ino);
        return std::string(key, sizeof key);
    }
    static std::string key_of(const std::string& name)
    {
        file_id id;
        return file_identify(name, &id) ? key_of(id) : std::string();
    }
    bool has(const std::string& key) const
    {
        return !key.empty() &&
               (keys.count(key) != 0 || held.count(key) != 0);
    }
    void add(const std::string& key)
    {
        if (!key.empty())
            keys.insert(key);
    }
    // The file a save left at name: the one the save made (made), where
    // it tells, else the one the name now leads to.
    void add_saved(const file_id& made, const std::string& name)
    {
        const std::string key = key_of(made);
        add(key.empty() ? key_of(name) : key);
    }
    void hold(const std::string& key)
    {
        if (!key.empty())
            held.insert(key);
    }
    void settle() { held.clear(); }
};
#endif

// Standard output's and standard error's files, looked up once a run, and
// the files of the run's inputs (by their names, standard input's for "-"),
// looked up the first time a stream that is a file is to take a result.
struct stream_ids {
    bool known = false;
    bool have[2] = {false, false};
    file_id id[2];
#ifndef VELL92P_MEMORY_FILES_ONLY // the page's streams are its report, never a file
    bool inputs_known = false;
    std::unordered_set<std::string> inputs; // written_files::key_of
#endif
};

// Where output goes for this request: out and err are the run's streams,
// streams what is known of them (filled in at the first need).  A stream
// that is one of the run's inputs takes no result (VAR_SAVE_STREAM_IS_INPUT),
// whatever the output's name; d.id is then the stream's file.
destination destination_for(const request& rq, const std::string& output, std::FILE* out, std::FILE* err,
                            stream_ids* streams);

// Whether the stream is a file one of the run's inputs names (standard
// input's for "-"): a listing or a table written there would land on what
// the run reads.
bool stream_reads_input(const request& rq, std::FILE* f);

#endif
