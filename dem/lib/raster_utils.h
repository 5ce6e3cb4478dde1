// Small helpers of the DEM file tools: progress step, spacing and area
// normalisation, file size and leading blanks.
#pragma once

void setstep(long n, int* step);
void norm_resol(char unit, int cols, int lines, double ul_n, double ul_e, double lr_n, double lr_e,
                double* res_e, double* res_n);
void norm_area(char unit, double res_e, double res_n, double* west, double* north, double* east,
               double* south);
int get_file_size(const char* path);
void shiftvalue(char* text);
