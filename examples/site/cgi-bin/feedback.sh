#!/bin/sh
# A CGI program: thanks the visitor for the form's comment.
printf 'Content-Type: text/html\r\n\r\n'
printf '<!DOCTYPE html>\n<html><head><title>Thank you</title></head>\n'
printf '<body><p>Thank you for your comment.</p><p><a href="/index.html">Home</a></p></body></html>\n'
