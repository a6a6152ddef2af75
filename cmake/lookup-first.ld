/* Added to ld's own script: the code a lookup runs (the start-up, the C library, the front end, the
   output, the code map with the sets' and the aliases' reading, and the catalogue) comes first,
   and the rest after it. The kernel maps up to
   16 pages around each fault, so a lookup then maps the first 64 KiB of code and no more, where it
   otherwise reached the C library at the far end too. */
SECTIONS
{
  .text.lookup : {
    *crt1.o(.text .text.*)
    *(.text.startup .text.startup.*)
    */cli/*.o(.text .text.*)
    */output/*.o(.text .text.*)
    */codemap/codemap.cpp.o(.text .text.*)
    */codemap/codes.cpp.o(.text .text.*)
    */codemap/sets.cpp.o(.text .text.*)
    */codemap/aliases.cpp.o(.text .text.*)
    */datafile/*.o(.text .text.*)
    */catalogue/*.o(.text .text.*)
    /* Built with link-time optimisation, the code map's sets, aliases and choices come out of one
       object with the rest: found by their names. */
    *.ltrans.o(.text._ZN4sets* .text._ZN7aliases* .text._Z11readAliases* .text._Z12takeVariable*)
    *.ltrans.o(.text._Z6lookUpRK5Codes* .text._Z12lookUpInSets* .text._Z14lookUpAnywhere*)
    *.ltrans.o(.text._Z7setData* .text._Z13dataDirectory* .text._Z10setDataDir* .text._Z6choose*)
    *.ltrans.o(.text._Z15chooseLeniently* .text._Z10sequenceOf* .text._Z12classicEntry*)
    *musl-relro.c.o(.text .text.*)
    *libc.a:*(.text .text.*)
  }
}
INSERT BEFORE .text;
