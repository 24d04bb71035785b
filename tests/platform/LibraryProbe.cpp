// A tiny library that the library-loading tests load by its Windows name.
#ifndef PROBE_ANSWER
#define PROBE_ANSWER 0
#endif

extern "C" __attribute__((visibility("default"))) int ProbeAnswer()
{
    return PROBE_ANSWER;
}
