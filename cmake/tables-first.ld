/* Added to ld's own script: the tables go into the read-only segment that starts the file, beside
   the headers, rather than into one of their own after the code. With -z separate-code each
   segment starts on a page, so one segment fewer is a page less of padding in the file (64 KiB on
   arm64); and the headers, which start-up reads, share their fault's 64 KiB with the tables a
   lookup reads first, a page less resident than with a segment of their own. */
SECTIONS
{
  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
  .eh_frame : { KEEP (*(.eh_frame)) *(.eh_frame.*) }
}
INSERT AFTER .rela.plt;
