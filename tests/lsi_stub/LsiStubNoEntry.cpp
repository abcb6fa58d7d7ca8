// A shared library that loads but exports no ProcessLibCommand.
extern "C" __attribute__((visibility("default"))) int NotTheEntryPoint(void*)
{
    return 0;
}
