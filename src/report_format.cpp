// The messages' formatter, and the line on standard error, for every report.
#include <cstdarg>
#include <string>

#include "report.h"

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
            text += *p;
        }
    }
    va_end(ap);
    std::fputs(text.c_str(), out);
}

void report_error(std::FILE* err, const std::string& text)
{
    report_printf(err, "vell92p: %s\n", text.c_str());
}

void report_line(std::FILE* out, const std::string& text)
{
    report_printf(out, "%s\n", text.c_str());
}
