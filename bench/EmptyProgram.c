/* Does nothing: under Wine its run time is Wine's own cost of starting a
   program, which every Windows figure carries. */
int main(void) {
    return 0;
}
