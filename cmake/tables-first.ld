/* Added to ld's own script: the tables go into the read-only segment that starts the file, beside
   the headers, rather than into one of their own after the code. With -z separate-code each
   segment starts on a page of the largest page size (64 KiB on arm64), so one segment fewer is a
   page less of padding in the file. Only where a page counts (EMOJI_TABLES_FIRST: arm64, armel): a
   process then maps the tables in one stretch with the headers, so the kernel's fault-around
   brings in more of them than where the headers have a segment of their own. */
SECTIONS
{
  .rodata : { *(.rodata .rodata.* .gnu.linkonce.r.*) }
  .eh_frame : { KEEP (*(.eh_frame)) *(.eh_frame.*) }
}
INSERT AFTER .rela.plt;
