#pragma once

// QUIROFONE_EACH_PARAMETER(M, (Type, Name)...) expands to M(Type, Name) for each pair of an
// entry's parameter list, separated by commas; an empty list expands to nothing. It takes up
// to 64 pairs: each pass of the rescan below peels one.
#define QUIROFONE_EACH_PARAMETER(M, ...)                                                           \
    __VA_OPT__(QUIROFONE_RESCAN_(QUIROFONE_EACH_PARAMETER_(M, __VA_ARGS__)))
#define QUIROFONE_EACH_PARAMETER_(M, pair, ...)                                                    \
    M pair __VA_OPT__(, QUIROFONE_EACH_PARAMETER_AGAIN_ QUIROFONE_PARENS_(M, __VA_ARGS__))
#define QUIROFONE_EACH_PARAMETER_AGAIN_() QUIROFONE_EACH_PARAMETER_
#define QUIROFONE_PARENS_ ()

#define QUIROFONE_RESCAN_(...)                                                                     \
    QUIROFONE_RESCAN16_(QUIROFONE_RESCAN16_(QUIROFONE_RESCAN16_(QUIROFONE_RESCAN16_(__VA_ARGS__))))
#define QUIROFONE_RESCAN16_(...)                                                                   \
    QUIROFONE_RESCAN4_(QUIROFONE_RESCAN4_(QUIROFONE_RESCAN4_(QUIROFONE_RESCAN4_(__VA_ARGS__))))
#define QUIROFONE_RESCAN4_(...)                                                                    \
    QUIROFONE_RESCAN1_(QUIROFONE_RESCAN1_(QUIROFONE_RESCAN1_(QUIROFONE_RESCAN1_(__VA_ARGS__))))
#define QUIROFONE_RESCAN1_(...) __VA_ARGS__
