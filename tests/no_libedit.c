/* A library with libedit's name and none of its entries: kalk at run time without a line
   editor it can use. */
int kalk_no_line_editor = 1;
