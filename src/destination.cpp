#include "destination.h"

#include "ti9x.h"

#ifdef VELL92P_MEMORY_FILES_ONLY
// The page's standard streams are its report, never a file.
destination destination_for(const request&, const std::string& output, std::FILE* out, std::FILE*)
{
    destination d;
    d.to.name = output;
    d.report = out;
    return d;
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

} // namespace

destination destination_for(const request& rq, const std::string& output, std::FILE* out, std::FILE* err)
{
    destination d;
    d.to.name = output;
    d.report = out;
    const bool dash = rq.syntax == SYNTAX_SUBCOMMAND && output == "-";
    file_id id;
    if (!dash && (output.empty() || !file_identify(output, &id)))
        return d;
    for (std::FILE* f : {out, err}) {
        file_id s;
        const int fd = descriptor_of(f);
        const bool same = dash ? f == out : file_identify_fd(fd, &s) && s == id;
        if (fd >= 0 && same) {
            std::fflush(f);
            d.to.stream = fd;
            d.report = f == out ? err : out;
            if (file_is_terminal(fd) && !rq.force)
                d.to.refused = VAR_SAVE_TERMINAL;
            return d;
        }
    }
    return d;
}
#endif
