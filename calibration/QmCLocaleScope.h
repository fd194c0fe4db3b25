#pragma once

#include <clocale>
#include <locale.h>

// Switches the calling thread to the "C" locale for its lifetime, so that
// printf- and scanf-style numbers use a decimal point whatever locale the
// application set. Other threads keep theirs.
class QmCLocaleScope
{
public:
    QmCLocaleScope()
    {
        // Made once and kept for the process: a locale object is cheap and
        // every scope may use it from any thread.
        static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (s_cLocale != static_cast<locale_t>(0))
            m_previous = uselocale(s_cLocale);
    }
    ~QmCLocaleScope()
    {
        if (m_previous != static_cast<locale_t>(0))
            uselocale(m_previous);
    }
    QmCLocaleScope(const QmCLocaleScope&) = delete;
    QmCLocaleScope& operator=(const QmCLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};
