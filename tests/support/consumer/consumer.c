/* A program outside this project using the installed library: it reads an
 * error message, starts the engine on the key its caller wrote and stops
 * it again.  Prints "started" and exits 0 when all went well. */
#include <stdio.h>

#include "ejmtdic.h"

int main(void)
{
    const char *msg = ejmtdic_get_err_msg(0);
    if (!msg) {
        fputs("no message text\n", stderr);
        return 1;
    }
    if (ejmtdic_initialize("HKEY_CURRENT_USER\\ejmt", EJMTDIC_EUCJP) != 0) {
        fprintf(stderr, "initialize failed: error %d\n", ejmtdic_get_last_error());
        return 1;
    }
    if (ejmtdic_terminate() != 0) {
        fprintf(stderr, "terminate failed: error %d\n", ejmtdic_get_last_error());
        return 1;
    }
    puts("started");
    return 0;
}
