/*
 * Matches an output against the files behind the run's two streams, by identity and not by name.
 * destination_for starts from a plain named file and turns to a descriptor only on a match;
 * stream_is_input then tells whether that stream must be refused. The caller's stream_ids carries
 * the lookups from one result to the next, so one object belongs to one request and one pair of
 * streams. In the memory-only build every output stays a name.
 */
#include "destination.h"

#include "ti9x.h"

#ifdef VELL92P_MEMORY_FILES_ONLY
// The page's standard streams are its report, never a file.
destination destination_for(const request&, const std::string& output, std::FILE* out, std::FILE*, stream_ids*)
{
    destination d;
    d.to.name = output;
    d.report = out;
    return d;
}

bool stream_reads_input(const request&, std::FILE*)
{
    return false;
}
#else
namespace {

int descriptor_of(std::FILE* f)
{
#ifdef _WIN32
    return _fileno(f);
#else
    return fileno(f);
#endif
}

// Whether the stream's file (streams' i-th) is a file one of the run's
// inputs names: its bytes would land on what the run reads.
bool stream_is_input(const request& rq, stream_ids* streams, int i)
{
    // Leaving here for a stream that is no regular file also spares looking up the inputs.
    if (!streams->have[i] || !streams->id[i].regular)
        return false;
    if (!streams->inputs_known) {
        for (const std::string& name : rq.files) {
            file_id id;
            const bool stdin_named = rq.syntax == SYNTAX_SUBCOMMAND && name == "-";
            if (stdin_named ? file_identify_fd(0, &id) : file_identify(name, &id))
                streams->inputs.insert(written_files::key_of(id));
        }
        streams->inputs_known = true;
    }
    return streams->inputs.count(written_files::key_of(streams->id[i])) != 0;
}

} // namespace

destination destination_for(const request& rq, const std::string& output, std::FILE* out, std::FILE* err,
                            stream_ids* streams)
{
    destination d;
    d.to.name = output;
    d.report = out;
    const bool dash = rq.syntax == SYNTAX_SUBCOMMAND && output == "-";
    // An output that does not exist yet cannot be a stream's file, so it stays a plain name.
    if (!dash && (output.empty() || !file_identify(output, &d.id)))
        return d;
    std::FILE* const both[2] = {out, err};
    for (int i = 0; i < 2 && !streams->known; i++)
        streams->have[i] = file_identify_fd(descriptor_of(both[i]), &streams->id[i]);
    streams->known = true;
    for (int i = 0; i < 2; i++) {
        std::FILE* f = both[i];
        const int fd = descriptor_of(f);
        // Standard output is tried first: when both streams lead to one file, the data takes out
        // and the report err.
        const bool same = dash ? f == out : streams->have[i] && streams->id[i] == d.id;
        if (fd >= 0 && same) {
            // Text still buffered in the stream must reach the descriptor before bytes are written
            // to it directly, or the two would land out of order.
            std::fflush(f);
            d.to.stream = fd;
            d.report = f == out ? err : out;
            if (streams->have[i])
                d.id = streams->id[i];
            // Force lifts only the terminal's refusal; a stream that is an input is refused with
            // or without it.
            if (file_is_terminal(fd) && !rq.force)
                d.to.refused = VAR_SAVE_TERMINAL;
            else if (stream_is_input(rq, streams, i))
                d.to.refused = VAR_SAVE_STREAM_IS_INPUT;
            return d;
        }
    }
    return d;
}
bool stream_reads_input(const request& rq, std::FILE* f)
{
    // Only slot 0 is filled, which is enough because stream_is_input looks at no slot but the one
    // it is given.
    stream_ids streams;
    streams.known = true;
    streams.have[0] = file_identify_fd(descriptor_of(f), &streams.id[0]);
    return stream_is_input(rq, &streams, 0);
}
#endif
