// The messages' formatter, and the line on standard error, for every report.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "report.h"

// Expands a small set of printf conversions into one string and hands it to report_write, so each
// message built here leaves in a single fwrite. report_line and report_error add their fixed parts
// through it. report_write keeps the reason of the first failed write in a variable shared by
// every stream, which report_write_error reads back at any later time.
void report_printf(std::FILE* out, const char* format, ...)
{
    std::string text;
    std::va_list ap;
    va_start(ap, format);
    for (const char* p = format; *p != '\0'; p++) {
        if (*p != '%') {
            text += *p;
        } else if (p[1] == 's') {
            text += va_arg(ap, const char*);
            p++;
        } else if (p[1] == 'z' && p[2] == 'u') {
            text += std::to_string(va_arg(ap, std::size_t));
            p += 2;
        } else if (p[1] == 'd') {
            text += std::to_string(va_arg(ap, int));
            p++;
        } else if (p[1] == '%') {
            text += '%';
            p++;
        } else {
            // The % of any other sequence prints as it stands and takes no argument; a % that ends
            // the format lands here too, p[1] being the terminator.
            text += *p;
        }
    }
    va_end(ap);
    report_write(out, text.c_str());
}

namespace {
int first_write_error = 0;
}

void report_write(std::FILE* out, const char* bytes, std::size_t n)
{
    // Cleared first, so that a value found after a short write belongs to this write; EIO stands
    // in where fwrite set none.
    errno = 0;
    if (std::fwrite(bytes, 1, n, out) != n && first_write_error == 0)
        first_write_error = errno != 0 ? errno : EIO;
}

void report_write(std::FILE* out, const char* text)
{
    report_write(out, text, std::strlen(text));
}

int report_write_error()
{
    return first_write_error;
}

void report_error(std::FILE* err, const std::string& text)
{
    report_printf(err, "vell92p: %s\n", text.c_str());
}

void report_line(std::FILE* out, const std::string& text)
{
    report_printf(out, "%s\n", text.c_str());
}
