/*
 * Builds paths from strings alone, except that output_name asks the disk whether a given output is
 * a folder; its settings are tried in a fixed order, with output_beside as the fallback.
 */
#include "output_name.h"

#include <cstring>

#include "file_io.h"

namespace {

#ifdef _WIN32
const char* const folder_separators = "/\\";
#else
// A backslash is part of a file name here.
const char* const folder_separators = "/";
#endif

} // namespace

std::string output_joined(const std::string& folder, const std::string& name)
{
    // An empty folder adds no separator, which would turn a relative name into a path at the root.
    if (folder.empty() || std::strchr(folder_separators, folder.back()) != nullptr)
        return folder + name;
    return folder + "/" + name;
}

std::string output_beside(const std::string& input, bool unprotect)
{
    const std::string::size_type slash = input.find_last_of(folder_separators);
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    const std::string base = input.substr(folder.size());
    const std::string::size_type dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    // Measured by the stem's length, so it must be taken before the stem is shortened below.
    const std::string ext = base.substr(stem.size());
    const std::string locked = "-locked";
    // With unprotect, "a-locked.x" gives "a-unlocked.x"; a stem that is only "-locked" is kept
    // whole.
    if (unprotect && stem.size() > locked.size() && stem.compare(stem.size() - locked.size(), locked.size(), locked) == 0)
        stem.erase(stem.size() - locked.size());
    return folder + stem + (unprotect ? "-unlocked" : "-locked") + ext;
}

std::string output_name(const request& rq, const std::string& input)
{
    if (rq.in_place)
        return input;
    const std::string::size_type slash = input.find_last_of(folder_separators);
    const std::string base = slash == std::string::npos ? input : input.substr(slash + 1);
    // "-" is passed on as it is, even where a folder has that name.
    if (!rq.output.empty())
        return rq.output != "-" && file_is_folder(rq.output) ? output_joined(rq.output, base) : rq.output;
    if (!rq.output_dir.empty())
        return output_joined(rq.output_dir, base);
    return output_beside(input, rq.unprotect);
}
