/* Message lookups without catalogs: every text comes back untranslated. */
#ifndef LIBINTL_H
#define LIBINTL_H
#include <locale.h>
/* Windows' <locale.h> has no category for messages; setlocale() answers NULL for this one. */
#ifndef LC_MESSAGES
#define LC_MESSAGES 1729
#endif
/* A format string passed through stays checked against its arguments. */
#ifdef __GNUC__
#define INTL_FORMAT_ARG(n) __attribute__((format_arg(n)))
#else
#define INTL_FORMAT_ARG(n)
#endif
#ifdef __cplusplus
extern "C" {
#endif
char *gettext(const char *msgid) INTL_FORMAT_ARG(1);
char *dgettext(const char *domain, const char *msgid) INTL_FORMAT_ARG(2);
char *dcgettext(const char *domain, const char *msgid, int category) INTL_FORMAT_ARG(2);
char *ngettext(const char *msgid, const char *msgid_plural, unsigned long n) INTL_FORMAT_ARG(1) INTL_FORMAT_ARG(2);
char *dngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n)
    INTL_FORMAT_ARG(2) INTL_FORMAT_ARG(3);
char *dcngettext(const char *domain, const char *msgid, const char *msgid_plural, unsigned long n, int category)
    INTL_FORMAT_ARG(2) INTL_FORMAT_ARG(3);
char *textdomain(const char *domain);
char *bindtextdomain(const char *domain, const char *dirname);
char *bind_textdomain_codeset(const char *domain, const char *codeset);
#ifdef __cplusplus
}
#endif
#endif
